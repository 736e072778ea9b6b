/*
 * Checks at compile time that uuidOf puts an interface's id into the right fields of the IID, and
 * at run time that ids compare by value and agree with makeGuid.
 */
#include "hostapi/iids.h"

#include <gtest/gtest.h>

TEST(InterfaceIds, ParsedByValue)
{
    constexpr IID client = vbase::uuidOf<IJSApiCefClient>();
    static_assert(client.Data1 == 0xc682c232u && client.Data2 == 0x1010 && client.Data3 == 0x4949, "");
    static_assert(client.Data4[0] == 0x85 && client.Data4[1] == 0x4b && client.Data4[7] == 0x88, "");
    constexpr IID unknown = vbase::uuidOf<IUnknown>();
    static_assert(unknown.Data1 == 0 && unknown.Data4[0] == 0xc0 && unknown.Data4[7] == 0x46, "");
    EXPECT_NE(vbase::uuidOf<IJSApiCefClient>(), vbase::uuidOf<IClientHandler>());
    EXPECT_EQ(vbase::uuidOf<IJSApiCefTask>(), vbase::makeGuid("a9304d6b-e0fb-47df-aa23-2ec454dd9e48"));
}
