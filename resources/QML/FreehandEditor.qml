// GEN 2 freehand: a table drawn with the mouse, generated, smoothed, scaled and rotated.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: page
    // Empty, or exactly tableSize values in -1..1.
    property var values: []
    property int tableSize: 256
    property int lastIndex: -1
    property real lastX: 0
    property bool rotating: false
    property string readout: "X: -, Y: -"

    // Sizes stop at 1024: beyond that a GEN 2 line has more inputs than ftgen takes.
    readonly property var sizes: [4, 8, 16, 32, 64, 128, 256, 512, 1024]

    function generateCsoundCode() {
        if (values.length === 0)
            return ""
        // GEN -2: the table holds the values as drawn (the Normalize button rescales them).
        let code = "giData ftgen 0, 0, " + tableSize + ", -2"
        for (let i = 0; i < values.length; ++i)
            code += ", " + values[i].toFixed(8)
        console.log("Table definition: " + code)
        return code
    }
    function clamp(v, low, high) { return Math.min(high, Math.max(low, v)) }
    function rotate(shift) {
        const n = values.length
        if (n === 0 || shift === 0)
            return
        const next = new Array(n)
        for (let i = 0; i < n; ++i)
            next[i] = values[(((i - shift) % n) + n) % n]
        values = next
    }
    function generate(kind) {
        const n = tableSize
        const next = new Array(n)
        for (let i = 0; i < n; ++i) {
            if (kind === "Sine")
                next[i] = Math.sin(2 * Math.PI * i / n)
            else if (kind === "Saw")
                next[i] = 2 * i / n - 1
            else if (kind === "Square")
                next[i] = i < n / 2 ? 1 : -1
            else
                next[i] = i < n / 2 ? 4 * i / n - 1 : 3 - 4 * i / n
        }
        values = next
    }
    function smooth() {
        const n = values.length
        const weights = [0.1, 0.2, 0.4, 0.2, 0.1]
        const next = new Array(n)
        for (let i = 0; i < n; ++i) {
            let sum = 0, weight = 0
            for (let k = -2; k <= 2; ++k) {
                if (i + k < 0 || i + k >= n)
                    continue
                sum += values[i + k] * weights[k + 2]
                weight += weights[k + 2]
            }
            next[i] = sum / weight
        }
        values = next
    }
    function normalize() {
        const peak = values.reduce((m, v) => Math.max(m, Math.abs(v)), 0)
        if (peak > 0)
            values = values.map(v => v / peak)
    }
    function resize(size) {
        const old = values
        if (old.length > 0 && size !== old.length) {
            const next = new Array(size)
            for (let i = 0; i < size; ++i) {
                const position = size > 1 ? i * (old.length - 1) / (size - 1) : 0
                const k = Math.floor(position)
                const f = position - k
                next[i] = old[k] * (1 - f) + old[Math.min(k + 1, old.length - 1)] * f
            }
            values = next
        }
        tableSize = size
    }
    function applyScale() {
        if (scaleField.text === "")
            return
        const factor = parseFloat(scaleField.text)
        if (!isNaN(factor))
            values = values.map(v => clamp(v * factor, -1, 1))
        scaleField.text = ""
    }
    function applyPhase() {
        const p = parseFloat(phaseField.text)
        if (!isNaN(p) && p >= -1 && p <= 1)
            rotate(Math.round(p * values.length))
    }
    function indexAt(x) { return clamp(Math.floor(x / area.width * tableSize), 0, tableSize - 1) }
    function valueAt(y) { return clamp(1 - 2 * y / area.height, -1, 1) }
    function drawAt(x, y) {
        let next = values.length === 0 ? new Array(tableSize).fill(0) : values.slice()
        const index = indexAt(x)
        const value = valueAt(y)
        if (lastIndex >= 0 && lastIndex !== index) {
            const from = next[lastIndex]
            const step = index > lastIndex ? 1 : -1
            for (let i = lastIndex + step; i !== index; i += step)
                next[i] = from + (value - from) * (i - lastIndex) / (index - lastIndex)
        }
        next[index] = value
        lastIndex = index
        values = next
    }
    onValuesChanged: canvas.requestPaint()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        RowLayout {
            Button { objectName: "clearButton"; text: qsTr("Clear"); ToolTip.text: qsTr("Clear the drawn waveform"); ToolTip.visible: hovered
                onClicked: { page.values = []; phaseField.text = "" } }
            Button { objectName: "smoothButton"; text: qsTr("Smooth"); ToolTip.text: qsTr("Apply smoothing filter to waveform"); ToolTip.visible: hovered
                onClicked: page.smooth() }
            Button { objectName: "normalizeButton"; text: qsTr("Normalize"); ToolTip.text: qsTr("Normalize waveform to maximum amplitude"); ToolTip.visible: hovered
                onClicked: page.normalize() }
            Button { objectName: "invertButton"; text: qsTr("Invert"); ToolTip.text: qsTr("Invert waveform vertically"); ToolTip.visible: hovered
                onClicked: page.values = page.values.map(v => -v) }
            Button { objectName: "reverseButton"; text: qsTr("Reverse"); ToolTip.text: qsTr("Reverse waveform"); ToolTip.visible: hovered
                onClicked: page.values = page.values.slice().reverse() }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            Label { text: qsTr("Generate:") }
            ComboBox {
                objectName: "generateBox"
                model: ["Sine", "Saw", "Square", "Triangle"]
                onActivated: (index) => page.generate(model[index])
            }
            Label { text: qsTr("Size:") }
            ComboBox {
                objectName: "sizeBox"
                model: page.sizes
                currentIndex: 6
                onActivated: (index) => page.resize(page.sizes[index])
            }
            Label { text: qsTr("Scale:") }
            TextField {
                id: scaleField
                objectName: "scaleField"
                Layout.preferredWidth: 60
                validator: RegularExpressionValidator { regularExpression: /[0-9]*\.?[0-9]*/ }
                ToolTip.text: qsTr("Multiply waveform by scale factor (0.001 - 1000)")
                ToolTip.visible: hovered
                onTextEdited: if (text.indexOf(",") >= 0) text = text.replace(",", ".")
                onEditingFinished: page.applyScale()
            }
            Button { text: qsTr("Apply"); ToolTip.text: qsTr("Apply scale factor"); ToolTip.visible: hovered
                onClicked: page.applyScale() }
            Label { text: qsTr("Phase:") }
            TextField {
                id: phaseField
                objectName: "phaseField"
                Layout.preferredWidth: 60
                validator: RegularExpressionValidator { regularExpression: /-?([01](\.[0-9]*)?)?/ }
                ToolTip.text: qsTr("Rotate waveform phase (-1.0 - 1.0)")
                ToolTip.visible: hovered
                onTextEdited: {
                    if (text.indexOf(",") >= 0)
                        text = text.replace(",", ".")
                    const p = parseFloat(text)
                    if (p > 1)
                        text = "1.0"
                    else if (p < -1)
                        text = "-1.0"
                }
                onEditingFinished: page.applyPhase()
            }
            Button { text: qsTr("Apply"); ToolTip.text: qsTr("Apply phase rotation (-1.0 - 1.0)"); ToolTip.visible: hovered
                onClicked: page.applyPhase() }
            Item { Layout.fillWidth: true }
        }
        Rectangle {
            id: area
            objectName: "drawingArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "white"
            border.color: "#ccc"
            Canvas {
                id: canvas
                anchors.fill: parent
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.globalAlpha = 0.7
                    ctx.strokeStyle = "lightgrey"
                    ctx.lineWidth = 1
                    ctx.beginPath()
                    ctx.moveTo(0, height / 2)
                    ctx.lineTo(width, height / 2)
                    ctx.stroke()
                    ctx.globalAlpha = 1
                    const v = page.values
                    const n = v.length
                    if (n > 0) {
                        ctx.strokeStyle = "#e74c3c"
                        ctx.lineWidth = 2
                        ctx.beginPath()
                        for (let i = 0; i < n; ++i) {
                            const x = n > 1 ? i * width / (n - 1) : 0
                            const y = (1 - (v[i] + 1) / 2) * height
                            i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)
                        }
                        ctx.stroke()
                    }
                }
            }
            Label { x: 6; y: 4; color: "black"; text: "Waveform (" + page.tableSize + " points)" }
            Label { anchors.right: parent.right; anchors.rightMargin: 6; y: 4; color: "black"; text: page.readout }
            Label { x: 4; y: parent.height / 2 - height; color: "black"; text: "0" }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onPressed: (mouse) => {
                    page.rotating = (mouse.modifiers & Qt.ShiftModifier) !== 0
                    page.lastIndex = -1
                    page.lastX = mouse.x
                    if (!page.rotating)
                        page.drawAt(mouse.x, mouse.y)
                }
                onPositionChanged: (mouse) => {
                    page.readout = "X: " + page.indexAt(mouse.x) + ", Y: " + page.valueAt(mouse.y).toFixed(3)
                    if (!pressed)
                        return
                    if (page.rotating) {
                        if (page.values.length === 0)
                            return
                        const shift = Math.round((mouse.x - page.lastX) / area.width * page.tableSize)
                        if (shift !== 0) {
                            page.rotate(shift)
                            page.lastX = mouse.x
                        }
                    } else {
                        page.drawAt(mouse.x, mouse.y)
                    }
                }
                onReleased: page.lastIndex = -1
                onExited: page.readout = "X: -, Y: -"
            }
        }
    }
}
