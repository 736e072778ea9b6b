#pragma once
// Records shared by the engine service and the host's other records.

#include <QString>

#include <cstddef>
#include <cstdint>

// Engine time, as the engine's calendar fields, in UTC.
struct JSApiTime {
    int32_t year = 0;
    int32_t month = 0;      // 1-12
    int32_t dayOfWeek = 0;  // 0 = Sunday to 6 = Saturday
    int32_t dayOfMonth = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
};
static_assert(sizeof(JSApiTime) == 32, "JSApiTime layout");
static_assert(offsetof(JSApiTime, millisecond) == 28, "JSApiTime layout");

// Settings of a new request context; the engine service reads it by layout.
struct JSApiRequestContextSettings {
    QString cachePath;
    int32_t hostField1 = 0;
    int32_t hostField2 = 0;
    int32_t hostField3 = 0;
    QString hostString1;
    QString hostString2;
    int32_t forceCreate = 0;
};
static_assert(offsetof(JSApiRequestContextSettings, hostField1) == 8, "layout");
static_assert(offsetof(JSApiRequestContextSettings, hostField3) == 16, "layout");
static_assert(offsetof(JSApiRequestContextSettings, hostString1) == 24, "layout");
static_assert(offsetof(JSApiRequestContextSettings, hostString2) == 32, "layout");
static_assert(offsetof(JSApiRequestContextSettings, forceCreate) == 40, "layout");
static_assert(sizeof(JSApiRequestContextSettings) == 48, "layout");
