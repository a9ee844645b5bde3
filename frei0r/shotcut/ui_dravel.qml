// The panel of the crop-zoom: four keyframeable margins in pixels of the
// project's frame (the filter keeps them as fractions, so the preview at any
// scale crops the same part of the picture), a keyframe file and its rate.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut
import org.shotcut.qml 1.0 as Shotcut

Shotcut.KeyframableFilter {
    id: root

    // Vertical margins are fractions of the height, horizontal of the width.
    property var margins: [
        { property: 'top', label: qsTr('Top'), vertical: true },
        { property: 'bottom', label: qsTr('Bottom'), vertical: true },
        { property: 'left', label: qsTr('Left'), vertical: false },
        { property: 'right', label: qsTr('Right'), vertical: false }
    ]
    property var rates: ['24000/1001', '24', '25', '30000/1001', '30', '50', '60000/1001', '60']

    function extent(i) {
        return margins[i].vertical ? profile.height : profile.width;
    }

    function setControls() {
        if (marginRows.count < margins.length)
            return; // the rows are not made yet
        var position = getPosition();
        blockUpdate = true;
        for (var i = 0; i < margins.length; i++) {
            var row = marginRows.itemAt(i);
            // Projects keep six digits of the fraction: show the nearest hundredth.
            row.slider.value = Math.round(filter.getDouble(margins[i].property, position) * extent(i) * 100) / 100;
            row.button.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(margins[i].property) > 0;
        }
        blockUpdate = false;
        var enabled = isSimpleKeyframesActive();
        for (var j = 0; j < margins.length; j++)
            marginRows.itemAt(j).slider.enabled = enabled;
    }

    function updateSimpleKeyframes() {
        if (marginRows.count < margins.length)
            return;
        setControls();
        for (var i = 0; i < margins.length; i++) {
            var row = marginRows.itemAt(i);
            updateFilter(margins[i].property, row.slider.value / extent(i), row.button, null);
        }
    }

    function showKeysFile() {
        var path = filter.get('keys');
        keysLabel.text = path ? path : qsTr('None: the margins drive the crop');
    }

    keyframableParameters: ['top', 'bottom', 'left', 'right']
    startValues: [0, 0, 0, 0]
    middleValues: [0, 0, 0, 0]
    endValues: [0, 0, 0, 0]
    width: 350
    height: 240
    Component.onCompleted: {
        if (filter.isNew) {
            for (var i = 0; i < margins.length; i++)
                filter.set(margins[i].property, 0);
            filter.set('keys', '');
            filter.set('rate', '25');
            filter.savePreset(preset.parameters);
        }
        var rate = rates.indexOf(filter.get('rate'));
        rateCombo.currentIndex = rate >= 0 ? rate : rates.indexOf('25');
        showKeysFile();
        setControls();
    }

    Shotcut.File {
        id: keysFile
    }

    FileDialog {
        id: keysDialog

        modality: application.dialogModality
        selectMultiple: false
        selectFolder: false
        selectExisting: true
        title: qsTr('Open Keyframe File')
        folder: 'file:///' + settings.openPath
        nameFilters: [qsTr('Keyframe files (*.keys)'), qsTr('All files (*)')]
        onAccepted: {
            keysFile.url = keysDialog.fileUrl;
            filter.set('keys', keysFile.filePath);
            showKeysFile();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8

        RowLayout {
            Label {
                text: qsTr('Preset')
                Layout.preferredWidth: 90
                horizontalAlignment: Text.AlignRight
            }

            Shotcut.Preset {
                id: preset

                parameters: ['top', 'bottom', 'left', 'right', 'keys', 'rate']
                Layout.fillWidth: true
                onBeforePresetLoaded: resetSimpleKeyframes()
                onPresetSelected: {
                    showKeysFile();
                    setControls();
                    initializeSimpleKeyframes();
                }
            }
        }

        Repeater {
            id: marginRows

            model: root.margins.length

            delegate: RowLayout {
                property alias slider: slider
                property alias button: button

                Label {
                    text: root.margins[index].label
                    Layout.preferredWidth: 90
                    horizontalAlignment: Text.AlignRight
                }

                Shotcut.SliderSpinner {
                    id: slider

                    minimumValue: 0
                    maximumValue: root.extent(index)
                    stepSize: 0.01
                    decimals: 2
                    suffix: ' px'
                    Layout.fillWidth: true
                    onValueChanged: updateFilter(root.margins[index].property, value / root.extent(index), button, getPosition())
                }

                Shotcut.UndoButton {
                    onClicked: slider.value = 0
                }

                Shotcut.KeyframesButton {
                    id: button

                    onToggled: {
                        slider.enabled = true;
                        toggleKeyframes(checked, root.margins[index].property, slider.value / root.extent(index));
                    }
                }
            }
        }

        RowLayout {
            Label {
                text: qsTr('Keyframe file')
                Layout.preferredWidth: 90
                horizontalAlignment: Text.AlignRight
            }

            Shotcut.Button {
                text: qsTr('Open...')
                onClicked: keysDialog.open()
            }

            Shotcut.Button {
                text: qsTr('Clear')
                onClicked: {
                    filter.set('keys', '');
                    showKeysFile();
                }
            }

            Label {
                id: keysLabel

                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }

        RowLayout {
            Label {
                text: qsTr('File rate')
                Layout.preferredWidth: 90
                horizontalAlignment: Text.AlignRight
            }

            Shotcut.ComboBox {
                id: rateCombo

                model: ['23.976', '24', '25', '29.97', '30', '50', '59.94', '60']
                onActivated: filter.set('rate', root.rates[index])
            }

            Label {
                text: qsTr('frames a second, to number the file\'s frames')
                Layout.fillWidth: true
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        function onInChanged() {
            updateSimpleKeyframes();
        }

        function onOutChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateInChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateOutChanged() {
            updateSimpleKeyframes();
        }

        function onPropertyChanged(name) {
            setControls();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setControls();
        }

        target: producer
    }
}
