// GEN 10: sixteen harmonic amplitudes and the waveform they sum to.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: page
    readonly property var defaults: [1.0, 0.5, 0.3, 0.25, 0.2, 0.1667, 0.1429, 0.125, 0.1111,
        0.1, 0.0909, 0.0833, 0.0769, 0.0714, 0.0667, 0.0625]
    property var amplitudes: defaults.slice()
    property int tableSize: 1024

    function setAmplitude(h, value) {
        const next = amplitudes.slice()
        next[h] = value
        amplitudes = next
    }
    function generateCsoundCode() {
        return "giWave ftgen 0, 0, " + tableSize + ", 10, "
                + amplitudes.map(a => a.toFixed(4)).join(", ")
    }
    onAmplitudesChanged: { display.requestPaint(); code.text = generateCsoundCode() }
    onTableSizeChanged: code.text = generateCsoundCode()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        RowLayout {
            Button {
                objectName: "clearAllButton"
                text: qsTr("Clear All")
                ToolTip.text: qsTr("Reset all harmonics to zero")
                ToolTip.visible: hovered
                onClicked: page.amplitudes = page.defaults.map(() => 0)
            }
            Button {
                objectName: "resetButton"
                text: qsTr("Reset")
                ToolTip.text: qsTr("Reset to default harmonic values")
                ToolTip.visible: hovered
                onClicked: page.amplitudes = page.defaults.slice()
            }
            Label { text: qsTr("Table Size:") }
            ComboBox {
                objectName: "sizeBox"
                model: [256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536]
                currentIndex: 2
                onActivated: page.tableSize = model[currentIndex]
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Repeater {
                model: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Label { text: String(index + 1); Layout.alignment: Qt.AlignHCenter }
                    Slider {
                        objectName: "harmonic" + (index + 1)
                        orientation: Qt.Vertical
                        Layout.fillHeight: true
                        Layout.alignment: Qt.AlignHCenter
                        from: 0; to: 1; stepSize: 0.01
                        value: page.amplitudes[index]
                        onMoved: page.setAmplitude(index, value)
                    }
                    Label {
                        text: page.amplitudes[index].toFixed(2)
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Button {
                        text: "0"
                        Layout.preferredWidth: 30
                        Layout.alignment: Qt.AlignHCenter
                        onClicked: page.setAmplitude(index, 0)
                    }
                }
            }
        }
        Canvas {
            id: display
            objectName: "waveDisplay"
            Layout.fillWidth: true
            Layout.preferredHeight: 250
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = "white"
                ctx.fillRect(0, 0, width, height)
                ctx.strokeStyle = "#999"
                ctx.lineWidth = 1
                ctx.beginPath()
                ctx.moveTo(0, height / 2)
                ctx.lineTo(width, height / 2)
                ctx.stroke()
                const w = Math.max(1, Math.floor(width))
                const ys = []
                let peak = 0
                for (let x = 0; x < w; ++x) {
                    const t = 2 * Math.PI * x / w
                    let y = 0
                    for (let h = 1; h <= 16; ++h)
                        y += page.amplitudes[h - 1] * Math.sin(h * t)
                    ys.push(y)
                    peak = Math.max(peak, Math.abs(y))
                }
                const scale = peak > 1 ? 1 / peak : 1
                ctx.strokeStyle = "#e74c3c"
                ctx.lineWidth = 1.2
                ctx.beginPath()
                for (let x = 0; x < w; ++x) {
                    const py = height / 2 - ys[x] * scale * (height / 2) * 0.95
                    x === 0 ? ctx.moveTo(x, py) : ctx.lineTo(x, py)
                }
                ctx.stroke()
            }
        }
        TextArea {
            id: code
            objectName: "codeText"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: "Courier New"
            font.pixelSize: 10
            text: page.generateCsoundCode()
        }
    }
}
