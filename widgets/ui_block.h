// The one parameter record shared by every widget and by the screen, keyboard
// and mouse services. Plain data: this header includes nothing of the project.
// It is the one header of widgets/ the services below may include; the build
// gives them this file alone.
#pragma once

#include <cstdint>

struct UiBlock {
    int16_t shiftState = 0;
    int16_t keyScan = 0;
    int16_t keyChar = 0;
    int16_t leftButton = 0;
    int16_t rightButton = 0;
    int16_t rightButtonChar = 0;
    int16_t rightButtonScan = 0;
    int16_t cursorStart = 0;
    int16_t cursorEnd = 0;
    int16_t insertCursorStart = 0;
    int16_t insertCursorEnd = 0;
    int16_t videoSegment = 0;
    int16_t screenRows = 0;
    int16_t screenCols = 0;
    int16_t videoMode = 0;
    int16_t mouseButtons = 0;
    int16_t widgetMode = 0;
    int16_t winTop = 0;
    int16_t winLeft = 0;
    int16_t winBottom = 0;
    int16_t winRight = 0;
    int16_t frameStyle = 0;
    int16_t frameAttr = 0;
    int16_t shadowAttr = 0;
    int16_t shadowSide = 0;
    int16_t textAttr = 0;
    int16_t highlightAttr = 0;
    int16_t thumbAttr = 0;
    int16_t titleAttr = 0;
    int16_t hitLast = 0;
    int16_t tabWidth = 0;
    int16_t menuAttr = 0;
    int16_t menuHighlightAttr = 0;
    int16_t menuHotAttr = 0;
    int16_t descRow = 0;
    int16_t descAttr = 0;
    int16_t initialItem = 0;
    int16_t chosenItem = 0;
    int16_t saveHandle = 0;
    int16_t saveOffset = 0;
    int16_t fillChar = 0;
    int16_t errorSound = 0;
    // Mean what the service called says; each service names them in its
    // header (PaintAttr, KeepRegion, FieldCursor, FirstHitRect, ...).
    int16_t auxA = 0;
    int16_t auxB = 0;
    int16_t auxC = 0;
    int16_t auxD = 0;
    int16_t shadowWidth = 0;
    int16_t shadowDepth = 0;
    int16_t mouseBits = 0;
    int16_t clickOutsideEnds = 0;
    int16_t fieldLength = 0;
    int32_t listChecksum = 0;
};

// Video segments as the display set-up reports them.
constexpr int16_t kColourSegment = static_cast<int16_t>(0xB800);
constexpr int16_t kMonoSegment = static_cast<int16_t>(0xB000);
constexpr int16_t kGraphicsSegment = static_cast<int16_t>(0xA000);
