// The table editor: GEN 7 line segments, a GEN 10 harmonic mixer and a freehand GEN 2
// drawing, each writing an ftgen line that the main window inserts at the cursor.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: root
    width: 800
    height: 700
    color: typeof windowColor !== "undefined" ? windowColor : "#efefef"

    signal newSyntax(string syntax)

    // The current page's ftgen line; empty when it has none.
    function currentSyntax() {
        if (tabs.currentIndex === 0)
            return gen7.graph2syntax()
        if (tabs.currentIndex === 1)
            return gen10.generateCsoundCode()
        return freehand.generateCsoundCode()
    }
    function insertSyntax() {
        const syntax = currentSyntax()
        if (syntax === "")
            console.warn("No Csound code generated.")
        else
            root.newSyntax(syntax)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ToolBar {
            Layout.fillWidth: true
            background: Rectangle { color: root.color }
            RowLayout {
                ToolButton {
                    objectName: "insertButton"
                    text: qsTr("&Insert to Tonelith")
                    onClicked: root.insertSyntax()
                }
            }
        }
        TabBar {
            id: tabs
            objectName: "tabs"
            Layout.fillWidth: true
            Repeater {
                model: ["GEN7", "GEN10", qsTr("Freehand")]
                TabButton {
                    text: modelData
                    width: Math.max(80, implicitContentWidth + 20)
                }
            }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            Gen7Editor {
                id: gen7
                objectName: "gen7Editor"
                windowColor: root.color
            }
            Gen10Editor {
                id: gen10
                objectName: "gen10Editor"
            }
            FreehandEditor {
                id: freehand
                objectName: "freehandEditor"
            }
        }
    }
}
