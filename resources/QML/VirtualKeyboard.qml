// The virtual MIDI keyboard: three controller sliders, the channel, velocity and octave
// settings and a keyboard played with the mouse or the computer keys.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: root
    width: 600
    height: 180
    color: typeof windowColor !== "undefined" ? windowColor : "#efefef"
    focus: true

    signal genNote(var on, var note, var channel, var velocity)
    signal newCCvalue(int channel, int cc, int value)

    property alias channel: channelBox.value
    property alias velocity: velocityBox.value
    property alias octave: octaveBox.value
    property alias numOctaves: numOctavesBox.value
    property bool live: false // set once built: the controls' first values send nothing
    Component.onCompleted: live = true

    // Releases every key still held, each with the note and channel it sent.
    function releaseAll() {
        keyboard.releaseAll()
    }
    // Releases the keys the computer's keys hold (the mouse's key stays: the mouse holds it
    // until its button is let go, wherever the keyboard is).
    function releaseTypedKeys() {
        keyboard.releaseTypedKeys()
    }

    Keys.onPressed: (event) => keyboard.computerKey(event, true)
    Keys.onReleased: (event) => keyboard.computerKey(event, false)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 4
        clip: true
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Repeater {
                model: 3
                delegate: ControlSlider {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    number: index + 1
                    objectName: "controlSlider" + (index + 1)
                    live: root.live
                    onValueSent: (cc, value) => root.newCCvalue(root.channel, cc, value)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Label { text: qsTr("Channel") }
            SpinBox { id: channelBox; Layout.preferredWidth: 72; objectName: "channelSpinBox"; from: 1; to: 16; value: 1; editable: true }
            Label { text: qsTr("Velocity") }
            SpinBox { id: velocityBox; Layout.preferredWidth: 72; objectName: "velocitySpinBox"; from: 1; to: 127; value: 64; editable: true }
            Label { text: qsTr("Octave") }
            SpinBox { id: octaveBox; Layout.preferredWidth: 72; objectName: "octaveSpinBox"; from: 0; to: 12; value: 5; editable: true }
            Label { text: qsTr("Num Octaves") }
            SpinBox { id: numOctavesBox; Layout.preferredWidth: 72; objectName: "numOctavesSpinBox"; from: 1; to: 8; value: 3; editable: true }
            Item { Layout.fillWidth: true }
        }

        Keyboard {
            id: keyboard
            objectName: "keyboard"
            host: root
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    component ControlSlider: RowLayout {
        id: control
        property int number: 1
        property bool live: false
        signal valueSent(int cc, int value)
        Label { text: "CC" }
        SpinBox {
            id: ccBox
            objectName: "ccNumber"
            Layout.preferredWidth: 55
            from: 1; to: 119
            value: control.number
            editable: true
            onValueChanged: if (control.live) control.valueSent(value, Math.round(ccSlider.value))
        }
        Slider {
            id: ccSlider
            objectName: "ccSlider"
            Layout.fillWidth: true
            from: 0; to: 127; stepSize: 1
            value: 0
            onValueChanged: if (control.live) control.valueSent(ccBox.value, Math.round(value))
        }
    }

    component Key: Rectangle {
        id: key
        property Item host
        property bool black: false
        property int slot: 0
        property int keyNumber: 0
        property bool down: false
        property int sentNote: -1
        property int sentChannel: 1
        // Black-key slots after E and B hold no key.
        property bool present: !black || (slot % 7 !== 2 && slot % 7 !== 6)
        visible: present
        color: black ? (down ? "grey" : "black") : (down ? "gray" : "white")
        border.color: "black"
        border.width: black ? 0 : 1
        radius: 1

        function press() {
            if (down || !present)
                return
            down = true
            const note = keyNumber + 12 * host.octave
            // A note MIDI cannot carry is not sent, nor released later.
            if (note < 0 || note > 127) {
                sentNote = -1
                return
            }
            sentNote = note
            sentChannel = host.channel
            host.genNote(1, note, sentChannel, host.velocity)
        }
        function release() {
            if (!down)
                return
            down = false
            if (sentNote < 0)
                return
            const note = sentNote
            sentNote = -1
            host.genNote(0, note, sentChannel, host.velocity)
        }
    }

    component Keyboard: Item {
        id: board
        property Item host
        readonly property int whiteCount: host ? host.numOctaves * 7 + 1 : 22
        readonly property real whiteWidth: width / whiteCount
        property var mouseKey: null

        function keyNumberOf(n) {
            const octave = Math.floor(n / 7)
            let semitone = (n % 7) * 2
            if (semitone > 4)
                semitone -= 1
            return octave * 12 + semitone
        }
        function releaseAll() {
            for (let i = 0; i < whites.count; ++i)
                whites.itemAt(i).release()
            for (let i = 0; i < blacks.count; ++i)
                blacks.itemAt(i).release()
        }
        function releaseTypedKeys() {
            for (let i = 0; i < whites.count; ++i) {
                if (whites.itemAt(i) !== mouseKey)
                    whites.itemAt(i).release()
            }
            for (let i = 0; i < blacks.count; ++i) {
                if (blacks.itemAt(i) !== mouseKey)
                    blacks.itemAt(i).release()
            }
        }
        // The key under a point: black keys lie on top.
        function keyAt(x, y) {
            for (let i = 0; i < blacks.count; ++i) {
                const k = blacks.itemAt(i)
                if (k.present && x >= k.x && x < k.x + k.width && y >= k.y && y < k.y + k.height)
                    return k
            }
            if (y < 0 || y >= height || x < 0)
                return null
            const w = Math.floor(x / whiteWidth)
            return w < whites.count ? whites.itemAt(w) : null
        }
        // Z.. white keys and S.. black-key slots, from the left.
        readonly property var whiteKeys: [Qt.Key_Z, Qt.Key_X, Qt.Key_C, Qt.Key_V, Qt.Key_B,
            Qt.Key_N, Qt.Key_M, Qt.Key_Q, Qt.Key_W, Qt.Key_E, Qt.Key_R, Qt.Key_T, Qt.Key_Y,
            Qt.Key_U, Qt.Key_I, Qt.Key_O, Qt.Key_P]
        readonly property var blackKeys: [Qt.Key_S, Qt.Key_D, -1, Qt.Key_G, Qt.Key_H, Qt.Key_J, -1,
            Qt.Key_2, Qt.Key_3, -1, Qt.Key_5, Qt.Key_6, Qt.Key_7, -1, Qt.Key_9, Qt.Key_0]
        function computerKey(event, pressed) {
            if (event.isAutoRepeat) {
                event.accepted = true
                return
            }
            let k = null
            let i = whiteKeys.indexOf(event.key)
            if (i >= 0) {
                k = i < whites.count ? whites.itemAt(i) : null
            } else {
                i = blackKeys.indexOf(event.key)
                if (i >= 0)
                    k = i < blacks.count ? blacks.itemAt(i) : null
            }
            if (i < 0)
                return
            event.accepted = true
            if (k === null)
                return
            pressed ? k.press() : k.release()
        }

        Repeater {
            id: whites
            model: board.whiteCount
            delegate: Key {
                host: board.host
                slot: index
                keyNumber: board.keyNumberOf(index)
                x: index * board.whiteWidth
                width: board.whiteWidth
                height: board.height
            }
        }
        Repeater {
            id: blacks
            model: board.whiteCount
            delegate: Key {
                host: board.host
                black: true
                slot: index
                keyNumber: board.keyNumberOf(index + 0.5)
                x: board.whiteWidth * 2 / 3 + index * board.whiteWidth
                width: board.whiteWidth * 2 / 3
                height: board.height * 0.6
                z: 1
            }
        }
        MouseArea {
            anchors.fill: parent
            z: 2
            onPressed: (mouse) => {
                board.mouseKey = board.keyAt(mouse.x, mouse.y)
                if (board.mouseKey)
                    board.mouseKey.press()
            }
            onPositionChanged: (mouse) => {
                const k = board.keyAt(mouse.x, mouse.y)
                if (k === board.mouseKey)
                    return
                if (board.mouseKey)
                    board.mouseKey.release()
                board.mouseKey = k
                if (k)
                    k.press()
            }
            function letGo() {
                if (board.mouseKey)
                    board.mouseKey.release()
                board.mouseKey = null
            }
            onReleased: letGo()
            onCanceled: letGo()
        }
    }
}
