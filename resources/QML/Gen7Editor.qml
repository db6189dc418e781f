// GEN 7: a table of straight line segments, edited as points on a graph or as its ftgen line.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: page
    property color windowColor: "#efefef"
    readonly property string defaultSyntax: "giTable ftgen 0,0,1024, 7, 0.000000, 1024, 1.000000"
    // Each point: index (0..1 of the table's length) and value (0..1 of the drawing height).
    property var points: [{index: 0, value: 0.5}, {index: 1, value: 1}]
    property alias tableSize: sizeBox.value
    property alias maxValue: maxBox.value
    property alias bipolar: bipolarBox.checked
    // Set while syntax2graph sets the controls: their handlers leave the text alone then.
    property bool readingSyntax: false
    property int hovered: -1
    readonly property real markerSize: 10
    readonly property bool dark: windowColor.r * 0.299 + windowColor.g * 0.587 + windowColor.b * 0.114 < 0.5

    function markerX(index) { return index * (area.width - markerSize / 2) }
    function markerY(value) { return (1 - value) * area.height - markerSize / 2 }
    function indexOfX(x) { return x / (area.width - markerSize / 2) }
    function valueOfY(y) { return 1 - (y + markerSize / 2) / area.height }
    function scaled(value) { return bipolar ? 2 * value * maxValue - maxValue : value * maxValue }

    // The statement as last read by syntax2graph: while the points stay where it put them, the
    // text written back keeps its segment lengths and values as the user wrote them (lengths
    // that do not add up to the size keep their meaning: Csound zeroes or drops the rest).
    property var readStatement: null
    // Why the last statement given to syntax2graph was left alone; empty when it was read.
    property string message: ""
    readonly property real largestSize: 2147483647

    // The name before "ftgen", the fields after it (up to a second "ftgen" in the code) and a
    // trailing comment (";" or "//" to the end, kept as written, whatever it names).
    function parse(syntax) {
        const at = syntax.indexOf("ftgen")
        if (at < 0)
            return null
        let rest = syntax.substring(at + 5)
        let comment = ""
        const semicolon = rest.indexOf(";")
        const slashes = rest.indexOf("//")
        const cut = semicolon < 0 ? slashes : (slashes < 0 ? semicolon : Math.min(semicolon, slashes))
        if (cut >= 0) {
            comment = rest.substring(cut).trim()
            rest = rest.substring(0, cut)
        }
        const second = rest.indexOf("ftgen")
        if (second >= 0)
            rest = rest.substring(0, second)
        return {name: syntax.substring(0, at), fields: rest.trim().split(","), comment: comment}
    }
    // A field that is a plain decimal number (no expression, no name such as nan or inf), as a
    // finite number; NaN otherwise.
    function plainNumber(field) {
        const text = String(field).trim()
        if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text))
            return NaN
        const n = Number(text)
        return isFinite(n) ? n : NaN
    }
    // The value as written back: six decimals unless that would change it.
    function valueText(v) {
        const fixed = v.toFixed(6)
        return Number(fixed) === v ? fixed : String(v)
    }
    // True while the points, size, maximum and switch are those syntax2graph last set.
    function showsReadStatement() {
        const read = readStatement
        let unchanged = read !== null && read.size === tableSize && read.maxValue === maxValue
                && read.bipolar === bipolar && read.points.length === points.length
        for (let k = 0; unchanged && k < points.length; ++k)
            unchanged = points[k].index === read.points[k].index
                    && points[k].value === read.points[k].value
        return unchanged
    }
    // The table location at which point i is written: the sum of the segment lengths before
    // it. Each point's position is rounded, and each length is the difference of two rounded
    // positions, so that the lengths add up to the size (a length rounded on its own would
    // leave the last locations out, and GEN 7 sets those to zero). A statement shown as read
    // keeps its own lengths. A size below 2 gives the unrounded fraction.
    function boundary(i) {
        if (points.length === 1)
            return 0 // a lone point is held from the table's start to its end
        if (showsReadStatement()) {
            let sum = 0
            for (let k = 0; k < i; ++k)
                sum += readStatement.lengths[k]
            return sum
        }
        const position = points[i].index * tableSize
        return tableSize >= 2 ? Math.round(position) : position
    }
    function graph2syntax() {
        const parsed = parse(syntaxField.text) || parse(defaultSyntax)
        const f = parsed.fields
        const read = readStatement
        const unchanged = showsReadStatement()
        let syntax = parsed.name + "ftgen " + f[0] + "," + (f.length > 1 ? f[1] : "0") + ","
                + tableSize + ", 7, "
        for (let i = 0; i < points.length - 1; ++i) {
            const length = boundary(i + 1) - boundary(i)
            syntax += (unchanged ? valueText(read.values[i]) : scaled(points[i].value).toFixed(6))
                    + ", " + (unchanged ? String(read.lengths[i]) : String(length)) + ", "
        }
        // One value alone would leave the whole table at zero: it is held over the table.
        if (points.length === 1 && !unchanged)
            syntax += scaled(points[0].value).toFixed(6) + ", " + tableSize + ", "
        const last = points.length - 1
        syntax += unchanged ? valueText(read.values[last]) : scaled(points[last].value).toFixed(6)
        if (parsed.comment !== "")
            syntax += " " + parsed.comment
        syntaxField.text = syntax
        return syntax
    }
    // Sets the graph from a GEN 7 ftgen statement. Returns "" when it was read, else why it was
    // left alone (also in `message`): the graph and the controls are then unchanged.
    function syntax2graph(syntax, maxValue) {
        const text = String(syntax)
        const parsed = parse(text)
        const refuse = function(reason) {
            message = qsTr("The editor cannot show this statement and leaves it as it is. %1")
                    .arg(reason)
            return message
        }
        if (!parsed || parsed.fields.length < 5)
            return refuse(qsTr("This is not a GEN 7 ftgen statement."))
        if (text.indexOf("/*") >= 0 || /\n\s*\S/.test(text.trim()))
            return refuse(qsTr("The statement spans more than one line or holds a block comment."))
        const f = parsed.fields
        const size = plainNumber(f[2])
        if (!(Number.isInteger(size) && size >= 1 && size <= largestSize))
            return refuse(qsTr("The table size %1 is not a whole number from 1 to %2.")
                          .arg(f[2].trim()).arg(String(largestSize)))
        if ((f.length - 4) % 2 !== 1)
            return refuse(qsTr("The statement does not end with a value."))
        const values = []
        const lengths = []
        let total = 0
        for (let i = 4; i < f.length; i += 2) {
            const v = plainNumber(f[i])
            if (isNaN(v) || Math.abs(v) > maxBox.to)
                return refuse(qsTr("The value \"%1\" is not a number the editor can hold.")
                              .arg(f[i].trim()))
            values.push(v)
            if (i + 2 < f.length) {
                const l = plainNumber(f[i + 1])
                if (isNaN(l) || l < 0 || l > largestSize)
                    return refuse(qsTr("The segment length \"%1\" is not a number from 0 to %2.")
                                  .arg(f[i + 1].trim()).arg(String(largestSize)))
                lengths.push(l)
                total += l
            }
        }
        message = ""
        readingSyntax = true
        sizeBox.value = size
        let bipolarValues = bipolarBox.checked
        let largest = 0
        for (const v of values) {
            if (v < 0)
                bipolarValues = true
            largest = Math.max(largest, Math.abs(v))
        }
        bipolarBox.checked = bipolarValues
        // The maximum the control holds, so that the text written back keeps the values.
        const m = Math.max(1, Math.ceil(Math.max(largest, Number(maxValue) || 0)))
        maxBox.value = Math.min(m, maxBox.to)
        // Segments past the end of the table are drawn within it, scaled down.
        const span = Math.max(size, total)
        const next = []
        let position = 0
        for (let j = 0; j < values.length; ++j) {
            let v = values[j] / maxBox.value
            if (bipolarBox.checked)
                v = v / 2 + 0.5
            const index = j === values.length - 1 ? 1 : position / span
            next.push({index: index, value: v})
            if (j < lengths.length)
                position += lengths[j]
        }
        points = next
        readStatement = {size: size, maxValue: maxBox.value, bipolar: bipolarBox.checked,
                         points: next, values: values, lengths: lengths}
        readingSyntax = false
        return ""
    }
    function regenerate() {
        if (!readingSyntax) {
            graph2syntax()
            graph.requestPaint()
        }
    }
    function addPoint(x, y) {
        for (let i = 0; i + 1 < points.length; ++i) {
            if (markerX(points[i].index) <= x && x <= markerX(points[i + 1].index)) {
                const next = points.slice()
                next.splice(i + 1, 0, {index: indexOfX(x), value: valueOfY(y)})
                points = next
                break
            }
        }
        graph2syntax()
    }
    function removePoint(i) {
        if (points.length <= 1)
            return // the table keeps a point to be written from
        const next = points.slice()
        next.splice(i, 1)
        hovered = -1
        points = next
    }
    function clear() {
        readingSyntax = true
        readStatement = null
        message = ""
        sizeBox.value = 1024
        maxBox.value = 1
        bipolarBox.checked = true
        points = [{index: 0, value: 0.5}, {index: 1, value: 1}]
        syntaxField.text = defaultSyntax
        readingSyntax = false
    }
    onPointsChanged: graph.requestPaint()

    Item {
        id: area
        objectName: "gen7Area"
        x: (page.width - width) / 2
        y: 55
        width: page.width - 200
        height: page.height - 250

        Canvas {
            id: graph
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = page.dark ? Qt.lighter(page.windowColor, 1.2) : Qt.darker(page.windowColor, 1.05)
                ctx.fillRect(0, 0, width, height)
                const axis = page.dark ? "#e0e0e0" : "#404040"
                const w = page.markerSize
                const zero = page.bipolar ? height / 2 : height - 1
                ctx.strokeStyle = axis
                ctx.lineWidth = 1
                ctx.beginPath()
                ctx.moveTo(w / 2, 0)
                ctx.lineTo(w / 2, height)
                ctx.moveTo(0, zero)
                ctx.lineTo(width, zero)
                ctx.stroke()
                ctx.fillStyle = axis
                ctx.font = "12px sans-serif"
                ctx.textBaseline = "top"
                ctx.fillText(Number(page.maxValue).toFixed(2), 15, 5)
                ctx.fillText("0", 15, zero - 15)
                if (page.bipolar)
                    ctx.fillText((-page.maxValue).toFixed(2), 15, height - 15)
                ctx.strokeStyle = "#d63031"
                ctx.lineWidth = 1.5
                ctx.beginPath()
                for (let i = 0; i < page.points.length; ++i) {
                    const px = page.markerX(page.points[i].index) + w / 2
                    const py = page.markerY(page.points[i].value) + w / 2
                    i === 0 ? ctx.moveTo(px, py) : ctx.lineTo(px, py)
                }
                ctx.stroke()
            }
        }
        MouseArea {
            anchors.fill: parent
            onDoubleClicked: (mouse) => page.addPoint(mouse.x, mouse.y)
        }
        Repeater {
            id: markers
            model: page.points.length
            delegate: Rectangle {
                id: marker
                objectName: "marker" + index
                width: page.markerSize
                height: page.markerSize
                radius: width / 2
                x: page.markerX(page.points[index].index)
                y: page.markerY(page.points[index].value)
                color: handle.containsMouse || handle.drag.active ? "blue" : "red"
                MouseArea {
                    id: handle
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    drag.target: marker
                    drag.minimumX: index === 0 ? 0 : (index === page.points.length - 1 ? area.width - page.markerSize / 2 : page.markerX(page.points[index - 1].index))
                    drag.maximumX: index === page.points.length - 1 ? area.width - page.markerSize / 2 : (index === 0 ? 0 : page.markerX(page.points[index + 1].index))
                    drag.minimumY: -page.markerSize / 2
                    drag.maximumY: area.height - page.markerSize / 2
                    onContainsMouseChanged: page.hovered = containsMouse ? index : (drag.active ? index : -1)
                    onPressed: (mouse) => {
                        if (mouse.button === Qt.RightButton)
                            page.removePoint(index)
                    }
                    onReleased: (mouse) => {
                        if (mouse.button !== Qt.LeftButton)
                            return
                        const next = page.points.slice()
                        next[index] = {index: page.indexOfX(marker.x), value: page.valueOfY(marker.y)}
                        page.points = next
                        page.graph2syntax()
                    }
                }
            }
        }
        Rectangle {
            visible: page.hovered >= 0 && page.hovered < page.points.length
            width: 150
            height: 50
            color: "#fbfcba"
            opacity: 0.8
            radius: 4
            border.color: "black"
            z: 2
            readonly property var point: visible ? page.points[page.hovered] : {index: 0, value: 0}
            x: visible ? page.markerX(point.index) : 0
            y: visible ? Math.max(-area.y, page.markerY(point.value) - 10 - height) : 0
            Column {
                anchors.centerIn: parent
                Label { color: "black"; text: "Value: " + page.scaled(parent.parent.point.value).toFixed(3) }
                Label {
                    objectName: "indexLabel"
                    color: "black"
                    // The location the point's segment boundary is written at.
                    text: "Index: " + (!parent.parent.visible ? ""
                                       : page.tableSize >= 2 ? page.boundary(page.hovered)
                                                             : parent.parent.point.index.toFixed(6))
                }
            }
        }
    }

    ColumnLayout {
        x: 8
        y: area.y
        width: area.x - 16
        Label { text: qsTr("Max value:") }
        SpinBox {
            id: maxBox
            objectName: "maxSpinBox"
            Layout.fillWidth: true
            from: 1; to: 9999999; value: 1
            editable: true
            onValueChanged: page.regenerate()
        }
        CheckBox {
            id: bipolarBox
            objectName: "bipolarCheckBox"
            text: qsTr("Bipolar:")
            checked: true
            onCheckedChanged: page.regenerate()
        }
    }

    ColumnLayout {
        x: area.x
        y: area.y + area.height + 8
        width: area.width
        RowLayout {
            Label { text: qsTr("Table size") }
            SpinBox {
                id: sizeBox
                objectName: "sizeSpinBox"
                from: 1; to: page.largestSize; value: 1024
                editable: true
                onValueChanged: page.regenerate()
            }
            Label { text: qsTr("Syntax type: ") }
            RadioButton { text: "ftgen"; checked: true }
            RadioButton { text: "f statement"; enabled: false }
            Item { Layout.fillWidth: true }
        }
        TextArea {
            id: syntaxField
            objectName: "syntaxField"
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            wrapMode: TextEdit.Wrap
            font.family: "Courier New"
            font.pixelSize: 10
            text: page.defaultSyntax
            background: Rectangle { color: "white"; border.color: "#999" }
            color: "black"
            Keys.onReturnPressed: page.syntax2graph(text, page.maxValue)
            Keys.onEnterPressed: page.syntax2graph(text, page.maxValue)
        }
        Label {
            objectName: "messageLabel"
            Layout.fillWidth: true
            visible: page.message !== ""
            text: page.message
            color: "#c0392b"
            wrapMode: Text.Wrap
        }
        RowLayout {
            Button { objectName: "updateButton"; text: qsTr("&Update graph"); onClicked: page.syntax2graph(syntaxField.text, page.maxValue) }
            Button { objectName: "clearButton"; text: qsTr("&Clear"); onClicked: page.clear() }
            Button { objectName: "helpButton"; text: qsTr("&Help"); onClicked: helpDialog.open() }
        }
    }

    Dialog {
        id: helpDialog
        title: qsTr("Help")
        anchors.centerIn: parent
        standardButtons: Dialog.Ok
        Label {
            text: qsTr("Double-click to add a new point.\nDrag to move, right-click to remove\nYou can edit the table definition in textarea. \nThe changes in definition are displayed when you press ENTER or click on button Update Graph\n")
        }
    }
}
