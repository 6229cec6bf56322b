/*
 * Drives the admin page, tab 5 of the running frame's notebook. With the admin switch the
 * calibration password shows in clear text and edits write straight into AdCtrl. Without the
 * switch the password is masked and the fields are disabled, yet they still show AdCtrl's values.
 */
#include <admin/NbpAdmin.hpp>

#include "FrameHarness.hpp"
#include "admin/ToolsArguments.hpp"

#include <model/AdCtrl.hpp>
#include <model/Tools.hpp>

#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace
{

// Finds a line edit by object name anywhere under the admin page, and yields null when no such
// child exists.
QLineEdit* field(frametest::FrameHarness& h, const char* name)
{
    return h.impl().page<NbpAdmin>().findChild<QLineEdit*>(QString::fromLatin1(name));
}

TEST(NbpAdminInFrame, ShowsTheNewCardAndEditsReachTheCard)
{
    ToolsArguments args({"kt840crd", KT_ADMIN_SWITCH});
    frametest::FrameHarness h;
    h.start();
    // Every page but the first is made on its first show, so the tab is selected before the page
    // or its fields are looked up.
    h.impl().notebook()->setCurrentIndex(5);
    AdCtrl& ad = h.impl().adCtrl();
    EXPECT_EQ(field(h, "EFCal_pw")->text(), QString::fromLatin1(KT_CALIBRATION_PASSWORD));
    EXPECT_EQ(field(h, "EFCal_pw")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field(h, "EFMot3")->text().toStdString(), std::to_string(ad.mot3()));
    EXPECT_EQ(field(h, "EFI2c_clk2")->text().toStdString(), ad.i2c_clk2());

    field(h, "EFLcd_time")->setText("123");
    EXPECT_EQ(ad.lcd_time(), 123);
    h.model().init(); // "~New" brings the defaults back into the fields
    EXPECT_NE(ad.lcd_time(), 123);
    EXPECT_EQ(field(h, "EFLcd_time")->text().toStdString(), std::to_string(ad.lcd_time()));
}

TEST(NbpAdminInFrame, WithoutTheSwitchTheCardIsShownReadOnly)
{
    ToolsArguments args({"kt840crd"});
    frametest::FrameHarness h;
    h.start();
    h.impl().notebook()->setCurrentIndex(5);
    QLineEdit* pw = field(h, "EFCal_pw");
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(pw->isEnabled());
    EXPECT_FALSE(field(h, "EFSmd3")->isEnabled());
    EXPECT_EQ(field(h, "EFSmd3")->text().toStdString(), std::to_string(h.impl().adCtrl().smd3()));
}

} // namespace
