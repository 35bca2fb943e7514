// The Internet Connection page's settings without a window: the "\RAS" values.

#include "admin/settings/DialingSettings.h"

#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <gtest/gtest.h>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DialingSettingsTest : public AdminTest {};

TEST_F(DialingSettingsTest, DialingLoadsStoredValues) {
    PutDword("\\RAS", "RASTimeout", 0);
    PutDword("\\RAS", "RASKeepAlive", 1);
    PutDword("\\RAS", "RASActive", 1);
    PutDword("\\RAS", "RASUseDefault", 1);
    PutSz("\\RAS", "RASConnName", "ISP Dialup");
    PutSz("\\RAS", "RASPassword", "secret");
    PutSz("\\RAS", "RASUserName", "me");
    // The constructor does the loading, so the values above must be stored first.
    DialingSettings d;
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(d.hangUpSeconds, 0u);
    EXPECT_EQ(d.keepConnectionOpen, 1u);
    EXPECT_EQ(d.connectUsingRas, 1u);
    EXPECT_EQ(d.useDefaultAccount, 0u); // never read back
    EXPECT_EQ(d.connectionName, "ISP Dialup");
    EXPECT_EQ(d.userName, "me");
    EXPECT_EQ(d.password, "secret");

    // The page clears the hang-up flag for stored seconds of 0; saving keeps 0 and stores
    // "RASUseDefault" as 0.
    d.hangUpAfterTimeout = 0;
    // The flag decides: with it cleared, saving stores 0 and ignores the 900 set here.
    d.hangUpSeconds = 900;
    EXPECT_TRUE(d.SaveSettings());
    EXPECT_EQ(GetValue("\\RAS", "RASTimeout"), Dword(0));
    EXPECT_EQ(GetValue("\\RAS", "RASUseDefault"), Dword(0));
}

TEST_F(DialingSettingsTest, DialingWithOneTextMissingResetsTheNumbers) {
    // The numbers are put different from the defaults of 600, 0 and 0, so that a reset can be told
    // from values read. RASPassword is the text left out.
    PutDword("\\RAS", "RASTimeout", 300);
    PutDword("\\RAS", "RASKeepAlive", 1);
    PutDword("\\RAS", "RASActive", 1);
    PutSz("\\RAS", "RASConnName", "ISP");
    PutSz("\\RAS", "RASUserName", "me");
    DialingSettings d;
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed()));
    // One failed read discards the numbers that were stored, 300, 1 and 1, and reports a single
    // message.
    EXPECT_EQ(d.hangUpSeconds, 600u);
    EXPECT_EQ(d.keepConnectionOpen, 0u);
    EXPECT_EQ(d.connectUsingRas, 0u);
    // A text that was read stays, unlike the numbers, so the connection's name is not lost with
    // the missing password.
    EXPECT_EQ(d.connectionName, "ISP");
}

} // namespace
} // namespace admin_test
