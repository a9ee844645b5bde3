// The frei0r filter's margins are fractions of the frame; the panel shows
// them as pixels of the project's frame.
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Dravel Crop-Zoom')
    keywords: qsTr('crop zoom scale pan sub-pixel lanczos') + ' dravel'
    mlt_service: 'frei0r.dravel'
    qml: 'ui_dravel.qml'

    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        simpleProperties: ['top', 'bottom', 'left', 'right']
        parameters: [
            Parameter {
                name: qsTr('Top')
                property: 'top'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Bottom')
                property: 'bottom'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Left')
                property: 'left'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Right')
                property: 'right'
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
