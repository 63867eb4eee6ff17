// The image format selector of the plot save cluster: a small light tumbler of the three
// formats. It reads and writes the choice only through the context property "saveFormat".
import QtQuick
import QtQuick.Controls.Basic

Rectangle {
    id: root
    color: "#EDEDED"
    border.color: "#8A8A8A"
    border.width: 1

    readonly property var formats: ["SVG", "PNG", "JPG"]

    Tumbler {
        id: tumbler
        objectName: "formatTumbler"
        anchors.fill: parent
        anchors.margins: 1
        model: root.formats
        visibleItemCount: 3
        wrap: true

        // The tumbler settles its index while it is built; only later changes are the user's.
        property bool ready: false

        delegate: Text {
            required property string modelData
            required property int index
            readonly property real distance: Math.abs(Tumbler.displacement)
            text: modelData
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: distance < 0.5 ? "#1A1A1A" : "#8A8A8A"
            font.pointSize: distance < 0.5 ? 11 : 8
            font.bold: distance < 0.5
            opacity: 1.0 - Math.min(distance, 1.5) * 0.4
        }

        Component.onCompleted: {
            currentIndex = Math.max(0, root.formats.indexOf(saveFormat.format))
            ready = true
        }
        onCurrentIndexChanged: {
            if (ready && currentIndex >= 0)
                saveFormat.format = root.formats[currentIndex]
        }
    }

    // The tumbler itself ignores the wheel: one notch steps one format, away from the user back
    // in the list.
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => {
            if (event.angleDelta.y === 0)
                return
            const step = event.angleDelta.y > 0 ? -1 : 1
            tumbler.currentIndex = (tumbler.currentIndex + step + root.formats.length) % root.formats.length
        }
    }
    Connections {
        target: saveFormat
        function onFormatChanged(format) {
            const index = root.formats.indexOf(format)
            if (index >= 0 && index !== tumbler.currentIndex)
                tumbler.currentIndex = index
        }
    }
}
