// The record the one export hands to the host, and the callbacks it names.
// The host passes a record of this layout, with its own fields filled in, to
// every callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyframes/tracks.h"
#include "plugin/abi.h"
#include "plugin/host_services.h"

struct FilterTable;

typedef int32_t(DRAVEL_CDECL *FrameCallbackFn)(FilterTable *filter, FrameInfo *frame);
typedef int32_t(DRAVEL_CDECL *UpdateCallbackFn)(FilterTable *filter, int32_t status);
typedef int32_t(DRAVEL_CDECL *MessageCallbackFn)(void *window, uint32_t message, uintptr_t wparam,
                                                 intptr_t lparam, void *editHandle,
                                                 FilterTable *filter);
typedef void(DRAVEL_CDECL *UnusedCallbackFn)(void);

/// An update callback's status: this base plus the number of the track that moved.
constexpr int32_t kTrackStatusBase = 0x10000;

struct FilterTable {
    uint32_t flags;                    //   0
    int32_t hostWord4;                 //   4
    int32_t hostWord8;                 //   8
    const char *name;                  //  12: Shift-JIS
    int32_t trackCount;                //  16
    const char *const *trackLabels;    //  20: ASCII, kTrackCount entries
    int32_t *trackDefaults;            //  24
    int32_t *trackMinima;              //  28: changed in place by set-up
    int32_t *trackMaxima;              //  32: changed in place by set-up and editing
    int32_t hostWord36;                //  36
    int32_t hostWord40;                //  40
    int32_t hostWord44;                //  44
    FrameCallbackFn frameCallback;     //  48
    UnusedCallbackFn unusedCallback52; //  52: null
    UnusedCallbackFn unusedCallback56; //  56: null
    UpdateCallbackFn updateCallback;   //  60
    MessageCallbackFn messageCallback; //  64
    int32_t *trackValues;              //  68: host's current values
    int32_t hostWord72;                //  72
    void *extraData;                   //  76: the keyframe block
    int32_t extraDataSize;             //  80
    const char *information;           //  84: Shift-JIS
    int32_t hostField88;               //  88
    int32_t hostField92;               //  92
    HostServices *services;            //  96: host's service table
    int32_t hostFields100[15];         // 100..156
};
DRAVEL_OFFSET_32(FilterTable, flags, 0);
DRAVEL_OFFSET_32(FilterTable, hostWord4, 4);
DRAVEL_OFFSET_32(FilterTable, hostWord8, 8);
DRAVEL_OFFSET_32(FilterTable, name, 12);
DRAVEL_OFFSET_32(FilterTable, trackCount, 16);
DRAVEL_OFFSET_32(FilterTable, trackLabels, 20);
DRAVEL_OFFSET_32(FilterTable, trackDefaults, 24);
DRAVEL_OFFSET_32(FilterTable, trackMinima, 28);
DRAVEL_OFFSET_32(FilterTable, trackMaxima, 32);
DRAVEL_OFFSET_32(FilterTable, hostWord36, 36);
DRAVEL_OFFSET_32(FilterTable, hostWord40, 40);
DRAVEL_OFFSET_32(FilterTable, hostWord44, 44);
DRAVEL_OFFSET_32(FilterTable, frameCallback, 48);
DRAVEL_OFFSET_32(FilterTable, unusedCallback52, 52);
DRAVEL_OFFSET_32(FilterTable, unusedCallback56, 56);
DRAVEL_OFFSET_32(FilterTable, updateCallback, 60);
DRAVEL_OFFSET_32(FilterTable, messageCallback, 64);
DRAVEL_OFFSET_32(FilterTable, trackValues, 68);
DRAVEL_OFFSET_32(FilterTable, hostWord72, 72);
DRAVEL_OFFSET_32(FilterTable, extraData, 76);
DRAVEL_OFFSET_32(FilterTable, extraDataSize, 80);
DRAVEL_OFFSET_32(FilterTable, information, 84);
DRAVEL_OFFSET_32(FilterTable, hostField88, 88);
DRAVEL_OFFSET_32(FilterTable, hostField92, 92);
DRAVEL_OFFSET_32(FilterTable, services, 96);
DRAVEL_OFFSET_32(FilterTable, hostFields100, 100);
static_assert(sizeof(void *) != 4 || sizeof(FilterTable) == 160, "FilterTable is 160 bytes");

/// The static table; its ranges live in the plug-in's state and change in place.
extern FilterTable gFilterTable;

extern "C" DRAVEL_EXPORT FilterTable *DRAVEL_CDECL GetFilterTable(void);

// The three callbacks the table names.
int32_t DRAVEL_CDECL ProcessFrame(FilterTable *filter, FrameInfo *frame);
int32_t DRAVEL_CDECL OnTrackUpdate(FilterTable *filter, int32_t status);
int32_t DRAVEL_CDECL OnHostMessage(void *window, uint32_t message, uintptr_t wparam,
                                   intptr_t lparam, void *editHandle, FilterTable *filter);
