// The Statistics page, driven by clicks and typing: its controls, the text fetched from the
// gateway (or message 106), the refresh timer while the page is shown, and the seconds field.

#include "admin/pages/CStatistics.h"
#include "resources/Strings.h"
#include "tests/admin/WidgetTestSupport.h"
#include "tests/service/ControlPeer.h"

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>

namespace admin_test {
namespace {

using service_test::ControlPeer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kView = 4003, kRefresh = 2008, kAutoRefresh = 4000, kSeconds = 4004, kText = 4001, kGraphics = 4002,
              kApply = 0x3021;

class StatisticsPageTest : public SheetTest {
protected:
    // The cast is unchecked, so index 1 has to stay the Statistics page; ShowStatistics clicks the
    // same index.
    admin::CStatistics* Page() { return static_cast<admin::CStatistics*>(m_sheet->Page(1)); }
    QString Shown() { return Control<QPlainTextEdit>(m_sheet.get(), kView)->toPlainText(); }
    void ShowStatistics() {
        OpenSheet();
        ClickTab(1);
        // A failed ASSERT leaves only this helper, and the calling test still runs on.
        ASSERT_EQ(m_sheet->ActiveIndex(), 1);
    }
};

TEST_F(StatisticsPageTest, WithoutItsSubkeyTheDefaultsShow) {
    ShowStatistics();
    EXPECT_FALSE(Button(kAutoRefresh)->isChecked());
    EXPECT_EQ(Edit(kSeconds)->text(), "5");
    EXPECT_FALSE(Edit(kSeconds)->isEnabled());
    EXPECT_FALSE(Page()->RefreshTimer().isActive());
    EXPECT_FALSE(Button(kText)->isVisible());
    EXPECT_FALSE(Button(kGraphics)->isVisible());
    EXPECT_EQ(admin::CaptionText(Control<QAbstractButton>(Page(), kRefresh)->text()), "Refresh");
}

TEST_F(StatisticsPageTest, WithTheGatewayStoppedTheTextAreaShowsMessage106) {
    ShowStatistics();
    EXPECT_EQ(Shown(), QString::fromLatin1(resources::LoadMessage(106).data()));
    // The failed fetch is reported in the text area alone; a message box for it would make the
    // count 3.
    EXPECT_EQ(m_presenter.messages.size(), 2u) << "only the first run's two load messages";
}

TEST_F(StatisticsPageTest, ShowsTheAnswerAndFetchesAgainOnRefresh) {
    ControlPeer peer(ControlPeer::Reply("Uptime: 5 s\r\nConnections: 3\r\n"));
    ShowStatistics();
    EXPECT_EQ(Shown(), "Uptime: 5 s\nConnections: 3\n");
    // Ids are per page: the Web Cache page has a Refresh button 2008 as well.
    QTest::mouseClick(Control<QAbstractButton>(Page(), kRefresh), Qt::LeftButton);
    // One STAT comes from showing the page and the second from the click.
    EXPECT_THAT(peer.Requests(2), ElementsAre("STAT", "STAT"));
}

TEST_F(StatisticsPageTest, OnlyTheFirst1024BytesOfALongAnswerShow) {
    std::string answer(1500, 'a');
    // The repeating alphabet makes position matter: the last byte shown, index 1023, must be 'j'
    // (1023 % 26 = 9), so a shifted or repeated block would not match.
    for (std::size_t i = 0; i < answer.size(); ++i)
        answer[i] = static_cast<char>('a' + i % 26);
    ControlPeer peer(ControlPeer::Reply(answer));
    ShowStatistics();
    EXPECT_EQ(Page()->StatsView()->Text(), answer.substr(0, 1024));
    EXPECT_EQ(Shown().size(), 1024);
}

TEST_F(StatisticsPageTest, TheTimerRunsOnlyWhileThePageIsShown) {
    OpenSheet();
    CloseSheet();
    // Only two of the three values are written here, while a load that misses one falls back to
    // the defaults. The test therefore counts on StatsStatView being present after the first
    // opening and closing.
    PutDword("\\Statistics", "AutoRefresh", 1);
    PutDword("\\Statistics", "RefreshInterval", 1);
    ControlPeer peer(ControlPeer::Reply("stats"));

    OpenSheet();
    EXPECT_FALSE(Page()->RefreshTimer().isActive()) << "not before the page is shown";
    ClickTab(1);
    EXPECT_TRUE(Button(kAutoRefresh)->isChecked());
    EXPECT_TRUE(Edit(kSeconds)->isEnabled());
    EXPECT_TRUE(Page()->RefreshTimer().isActive());
    EXPECT_EQ(Page()->RefreshTimer().interval(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(peer.Requests().size() >= 2, 5000); // shown, then one tick

    ClickTab(0);
    EXPECT_FALSE(Page()->RefreshTimer().isActive());
    EXPECT_EQ(Page()->StatsView(), nullptr);
    std::size_t fetched = peer.Requests().size();
    // Longer than the 1000 ms interval, so a timer still running would have sent at least one more
    // request.
    QTest::qWait(1300);
    EXPECT_EQ(peer.Requests().size(), fetched);
}

TEST_F(StatisticsPageTest, TypingZeroShowsTheRangeAndKeepsTheUserOnThePage) {
    ShowStatistics();
    Click(kAutoRefresh);
    EXPECT_TRUE(Button(kApply)->isEnabled());
    // Drops the messages from loading, so that the next check sees only what the typing causes.
    m_presenter.messages.clear();
    Type(kSeconds, "0");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Please enter an integer between 1 and 36276."));
    // The move is refused because of the 0, but by then the page has already given up its view.
    ClickTab(0);
    EXPECT_EQ(m_sheet->ActiveIndex(), 1);
    EXPECT_EQ(Page()->StatsView(), nullptr) << "left without its view: Refresh does nothing now";

    // The upper limit itself is accepted: 36276 s gives 36276000 ms, set on the timer while
    // typing, without Apply. With a valid number the tab change goes through.
    Type(kSeconds, "36276");
    EXPECT_EQ(Page()->RefreshTimer().interval(), 36276000);
    ClickTab(0);
    EXPECT_EQ(m_sheet->ActiveIndex(), 0);
}

TEST_F(StatisticsPageTest, ApplyStoresTheTextDisplayAndTheFields) {
    ShowStatistics();
    Click(kAutoRefresh);
    Type(kSeconds, "12");
    Click(kApply);
    // No display control was touched, yet Apply writes 1 here.
    EXPECT_EQ(GetValue("\\Statistics", "StatsStatView"), Dword(1));
    EXPECT_EQ(GetValue("\\Statistics", "AutoRefresh"), Dword(1));
    EXPECT_EQ(GetValue("\\Statistics", "RefreshInterval"), Dword(12));
    EXPECT_TRUE(Page()->RefreshTimer().isActive()) << "the page is activated again after Apply";
}

} // namespace
} // namespace admin_test
