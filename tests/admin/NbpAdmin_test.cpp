/*
 * Tests for the NbpAdmin page, checked against tables: the layout of its general area and its
 * three control sub-pages, the binding of each AdCtrl attribute to its entry field in both
 * directions, the administrator switch taken from the program arguments, and teardown in either
 * order. Page builds the page the way the main frame does: construct, initializePart, then
 * optionally setAdCtrl. Model makes the AdCtrl the page binds to. fill and snapshot walk the
 * bindings table by row, so a row's index in that table is also its index in every snapshot.
 * Several case tables run in order, and each case starts from the value the case before it left.
 */
#include <admin/NbpAdmin.hpp>
#include <admin/NbpAdminImpl.hpp>

#include "admin/ToolsArguments.hpp"
#include "fixtures/EventLog.hpp"

#include <gui/IEntryLimit.hpp>
#include <gui/IMultiCellCanvas.hpp>
#include <gui/IVBNotebookPage.hpp>
#include <gui/IWindow.hpp>
#include <model/AdCtrl.hpp>
#include <model/Tools.hpp>

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Every widget identifier is checked as W plus an offset from a table. For example, CVGeneral is W
// + 65 = 15073.
constexpr unsigned long W = 15008; // the frame's identifier plus 8

// The switch here is a separate, exact argument after other arguments. OnlyTheWholeArgumentCounts
// shows that only such an exact argument enables editing.
std::vector<std::string> withSwitch()
{
    return {"/usr/bin/kt840crd", "-x", KT_ADMIN_SWITCH};
}
std::vector<std::string> withoutSwitch()
{
    return {"/usr/bin/kt840crd"};
}

// The page as the main frame makes it: constructed, ready, then given AdCtrl.
struct Page
{
    // The arguments member is initialized before the constructor body runs, so it is in place when
    // initializePart asks for the switch. Being declared before page, it is also destroyed after
    // the page.
    explicit Page(std::vector<std::string> args, AdCtrl* adCtrl = nullptr)
        : arguments(std::move(args))
    {
        // The page is made with no parent and with nullptr for the second argument, at the default
        // framing rectangle.
        page = std::make_unique<NbpAdmin>(W, nullptr, nullptr, NbpAdmin::defaultFramingSpec());
        page->initializePart();
        if (adCtrl)
            page->setAdCtrl(adCtrl);
    }
    // Looks through all descendants by object name. The result is nullptr when no child of type T
    // has that name, which the tests use to tell that a sub-page has not been built.
    template <class T = QWidget> T* find(const char* name) const
    {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* field(const char* name) const { return find<QLineEdit>(name); }

    ToolsArguments arguments;
    std::unique_ptr<NbpAdmin> page;
};

// A ready AdCtrl with notification turned on before initializePart.
struct Model
{
    Model()
    {
        adCtrl.enableNotification();
        adCtrl.initializePart();
    }
    AdCtrl adCtrl;
};

// ---------------------------------------------------------------------------
// The page's own layout.

struct GeneralControl
{
    // Offset added to W to give the widget's identifier.
    unsigned long k;
    // True for a QLineEdit entry field, false for a QLabel.
    bool field;
    const char* name;
    // The initial text the widget shows before any AdCtrl is bound.
    const char* text;
    QRect rect;
    // Entry limit of a field. Labels carry 0, which is never checked.
    int limit;
    // For labels only: true means right and vertically centred alignment is expected, false means
    // it must not have that alignment. The unit labels use false.
    bool label; // the label alignment
};

// clang-format off
const GeneralControl generalControls[] = {
    {66, false, "STMas_lrUnit",    "ms",                              {284, 195, 20, 16}, 0, false},
    {67, true,  "EFMas_lr",        "100",                             {219, 192, 63, 23}, 3, false},
    {68, false, "STMas_lr",        "Mast Up-down delay:",             {79, 195, 136, 16}, 0, true},
    {69, false, "STPol_lr",        "Polarisation Left-right delay :", {29, 170, 187, 16}, 0, true},
    {70, true,  "EFPol_lr",        "100",                             {219, 167, 63, 23}, 3, false},
    {71, false, "STPol_lrUnit",    "ms",                              {284, 170, 20, 16}, 0, false},
    {72, false, "STAzi_lrUnit",    "ms",                              {284, 145, 20, 16}, 0, false},
    {73, true,  "EFAzi_lr",        "100",                             {219, 142, 63, 23}, 3, false},
    {74, false, "STAzi_lr",        "Azimut Left-right delay :",       {63, 145, 153, 16}, 0, true},
    {75, false, "STCrd_delay",     "Card eject delay :",              {103, 120, 113, 16}, 0, true},
    {76, true,  "EFCrd_delay",     "100",                             {219, 117, 63, 23}, 3, false},
    {77, false, "STCrd_delayUnit", "ms",                              {284, 120, 20, 16}, 0, false},
    {78, false, "STLcd_timeUnit",  "ms",                              {284, 95, 20, 16}, 0, false},
    {79, true,  "EFLcd_time",      "250",                             {219, 92, 63, 23}, 3, false},
    {80, false, "STLcd_time",      "LCD Update Time :",               {95, 95, 121, 16}, 0, true},
    {81, false, "STI2c_clk2",      "I2C Clock Ch2 :",                 {119, 70, 97, 16}, 0, true},
    {82, true,  "EFI2c_clk2",      "18",                              {219, 67, 49, 23}, 2, false},
    {83, true,  "EFI2c_clk1",      "1C",                              {219, 42, 49, 23}, 2, false},
    {84, false, "STI2c_clk1",      "I2C Clock Ch1 :",                 {119, 45, 97, 16}, 0, true},
    {85, true,  "EFCal_pw",        KT_CALIBRATION_PASSWORD,           {219, 17, 70, 23}, 4, false},
    {86, false, "STCal_pw",        "Calibration Password :",          {70, 20, 146, 16}, 0, true},
    {87, false, "STMas_MaxCM",     "Mast max. Position:",             {80, 218, 136, 16}, 0, true},
    {88, true,  "EFMas_MaxCM",     "100",                             {220, 215, 63, 23}, 4, false},
    {89, false, "STMas_MaxCMUnit", "cm",                              {284, 218, 20, 16}, 0, false},
    {90, false, "STMas_MonCM",     "Mast mont. Position:",            {80, 243, 136, 16}, 0, true},
    {91, false, "STMas_WMiCM",     "Mast wmin. Position:",            {80, 268, 136, 16}, 0, true},
    {92, false, "STMas_MinCM",     "Mast min. Position:",             {80, 293, 136, 16}, 0, true},
    {93, true,  "EFMas_MonCM",     "100",                             {220, 240, 63, 23}, 4, false},
    {94, true,  "EFMas_WMiCM",     "100",                             {220, 265, 63, 23}, 4, false},
    {95, true,  "EFMas_MinCM",     "100",                             {220, 290, 63, 23}, 4, false},
    {96, false, "STMas_MonCMUnit", "cm",                              {284, 243, 20, 16}, 0, false},
    {97, false, "STMas_WMiCMUnit", "cm",                              {284, 268, 20, 16}, 0, false},
    {98, false, "STMas_MinCMUnit", "cm",                              {284, 293, 20, 16}, 0, false},
};
// clang-format on

QString text(const char* bytes)
{
    // Table texts are plain bytes, read as Latin-1 to compare with Qt strings.
    return QString::fromLatin1(bytes);
}

// Checks the page's default identifier, its framing rectangle and the text of its adCtrlId
// notification.
TEST(NbpAdmin, PartFrameValues)
{
    EXPECT_EQ(NbpAdmin::defaultId(), 15000u);
    EXPECT_EQ(NbpAdmin::defaultFramingSpec(), QRect(30, 30, 810, 400));
    EXPECT_STREQ(NbpAdmin::adCtrlId.data(), "NbpAdmin::adCtrlId");
}

// The table rows are listed in creation order, which is ascending identifier order from 66 to 98.
// Each row is matched by index against the canvas's widget children. The children list can also
// hold non-widget objects, and the loop filters those out.
TEST(NbpAdmin, GeneralAreaAsTheTableGivesIt)
{
    Page p(withSwitch());
    auto* general = p.find<ICanvas>("CVGeneral");
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(IWindow::id(general), W + 65);
    EXPECT_EQ(general->geometry(), QRect(40, 25, 320, 320));
    EXPECT_EQ(general->parentWidget(), p.page.get());

    // Children in creation order.
    const QObjectList children = general->children();
    std::vector<QWidget*> made;
    for (QObject* c : children)
        if (auto* w = qobject_cast<QWidget*>(c))
            made.push_back(w);
    // 33 rows, so the canvas must have exactly 33 widget children: no extra widgets and none
    // missing.
    ASSERT_EQ(made.size(), std::size(generalControls));

    for (std::size_t i = 0; i < std::size(generalControls); ++i)
    {
        const GeneralControl& c = generalControls[i];
        SCOPED_TRACE(c.name);
        QWidget* w = made[i];
        EXPECT_EQ(w->objectName(), text(c.name));
        EXPECT_EQ(IWindow::id(w), W + c.k);
        EXPECT_EQ(w->geometry(), c.rect);
        if (c.field)
        {
            auto* f = qobject_cast<QLineEdit*>(w);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->text(), text(c.text));
            EXPECT_EQ(IEntryLimit::limitOf(f), c.limit);
        }
        else
        {
            auto* l = qobject_cast<QLabel*>(w);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->text(), text(c.text));
            if (c.label)
                EXPECT_EQ(l->alignment(), Qt::AlignRight | Qt::AlignVCenter);
            else
                EXPECT_NE(l->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}

// The sub-notebook is W + 1, sits to the right of the general area at the same size, and holds one
// tab for each control sub-page.
TEST(NbpAdmin, SubNotebookWithThreeTabs)
{
    Page p(withSwitch());
    auto* nb = p.find<QTabWidget>("NBControl");
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(IWindow::id(nb), W + 1);
    EXPECT_EQ(nb->geometry(), QRect(440, 25, 320, 320));
    ASSERT_EQ(nb->count(), 3);
    EXPECT_EQ(nb->tabText(0), "Control 1");
    EXPECT_EQ(nb->tabText(1), "Control 2");
    EXPECT_EQ(nb->tabText(2), "Control 3");
    EXPECT_TRUE(p.page->autoFillBackground());
}

// One row of the grid shown on every control sub-page. Object names are "ST" or "EF" followed by
// the stem and the page number, for example "EFSmd2". labelK and fieldK give the identifier offset
// on pages 1, 2 and 3.
struct Cell
{
    const char* label;
    const char* stem;
    // Grid column of the label. The field sits two columns to its right on the same row.
    int column;
    int row;
    const char* initial;
    unsigned long labelK[3];
    unsigned long fieldK[3];
};

// clang-format off
const Cell cells[] = {
    {"SMD :",  "Smd",  2, 2,  "90",   {3, 24, 45},  {8, 25, 46}},
    {"OD :",   "Od",   6, 2,  "3",    {13, 26, 47}, {14, 27, 48}},
    {"MHD :",  "Mhd",  2, 4,  "10",   {4, 28, 49},  {9, 32, 53}},
    {"ORS :",  "Ors",  6, 4,  "0",    {15, 36, 57}, {19, 40, 61}},
    {"ND :",   "Nd",   2, 6,  "30",   {5, 29, 50},  {10, 33, 54}},
    {"OLS :",  "Ols",  6, 6,  "0",    {16, 37, 58}, {20, 41, 62}},
    {"SD :",   "Sd",   2, 8,  "15",   {6, 30, 51},  {11, 34, 55}},
    {"MOT :",  "Mot",  6, 8,  "2000", {17, 38, 59}, {21, 42, 63}},
    {"SS :",   "Ss",   2, 10, "15",   {7, 31, 52},  {12, 35, 56}},
    {"MMHL :", "Mmhl", 6, 10, "100",  {18, 39, 60}, {22, 43, 64}},
};
// clang-format on

TEST(NbpAdmin, ControlSubPagesAsTheTableGivesThem)
{
    Page p(withSwitch());
    // Identifier offsets of CVControl1 to CVControl3.
    const unsigned long canvasK[3] = {2, 23, 44};
    const QSize minimum[3] = {{290, 233}, {355, 267}, {355, 267}};
    // Showing the page lets the sub-notebook lay out and size its pages, and the minimum size
    // check below depends on that size.
    p.page->show(); // the sub-notebook sizes its pages
    for (int n = 1; n <= 3; ++n)
    {
        SCOPED_TRACE(n);
        const std::string canvasName = "CVControl" + std::to_string(n);
        auto* canvas = p.find<IMultiCellCanvas>(canvasName.c_str());
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(IWindow::id(canvas), W + canvasK[n - 1]);
        // No larger than the page the sub-notebook gives it.
        const QSize room = p.find<QTabWidget>("NBControl")->widget(0)->parentWidget()->size();
        // The expected minimum is capped by that room. For example, a room of 300×250 turns
        // 355×267 into 300×250.
        EXPECT_EQ(canvas->minimumSize(), minimum[n - 1].boundedTo(room));
        EXPECT_EQ(canvas->autoFillBackground(), n != 1); // grey on 2 and 3 only
        EXPECT_EQ(p.page->adminImpl().controlPageSettings(n)->pageWindow(), canvas);

        // Created in the order of their identifiers.
        unsigned long last = 0;
        int count = 0;
        for (QObject* c : canvas->children())
        {
            auto* w = qobject_cast<QWidget*>(c);
            if (!w)
                continue;
            ++count;
            EXPECT_GT(IWindow::id(w), last);
            last = IWindow::id(w);
        }
        // Ten cells, each with one label and one field, give 20 widgets.
        EXPECT_EQ(count, 20);

        for (const Cell& c : cells)
        {
            SCOPED_TRACE(c.label);
            const std::string suffix = c.stem + std::to_string(n);
            auto* label = canvas->findChild<QLabel*>(QString::fromStdString("ST" + suffix));
            auto* field = canvas->findChild<QLineEdit*>(QString::fromStdString("EF" + suffix));
            ASSERT_NE(label, nullptr);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(label->text(), text(c.label));
            EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
            EXPECT_EQ(IWindow::id(label), W + c.labelK[n - 1]);
            EXPECT_EQ(IWindow::id(field), W + c.fieldK[n - 1]);
            EXPECT_EQ(canvas->cellOf(label), QPoint(c.column, c.row));
            EXPECT_EQ(canvas->cellOf(field), QPoint(c.column + 2, c.row));
            EXPECT_EQ(field->text(), text(c.initial));
            EXPECT_EQ(IEntryLimit::limitOf(field), 4);
        }
    }
}

TEST(NbpAdmin, OnlyControl1UntilReadyThenAllThree)
{
    // The arguments object must outlive the page, so it is a local declared before it.
    ToolsArguments args(withoutSwitch());
    NbpAdmin page(W, nullptr, nullptr, NbpAdmin::defaultFramingSpec());
    // Before initializePart only the first sub-page exists. The ready step builds the other two.
    EXPECT_NE(page.findChild<QWidget*>("CVControl1"), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("CVControl2"), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("CVControl3"), nullptr);
    page.initializePart();
    EXPECT_NE(page.findChild<QWidget*>("CVControl2"), nullptr);
    EXPECT_NE(page.findChild<QWidget*>("CVControl3"), nullptr);
}

// Turning to a tab builds just that sub-page. CVControl2 stays unbuilt. Turning away and back
// reuses the same widget, so exactly one CVControl3 exists.
TEST(NbpAdmin, TurningToATabBuildsItsSubPageOnce)
{
    ToolsArguments args(withSwitch());
    NbpAdmin page(W, nullptr, nullptr, NbpAdmin::defaultFramingSpec());
    auto* nb = page.findChild<QTabWidget*>("NBControl");
    nb->setCurrentIndex(2);
    QWidget* c3 = page.findChild<QWidget*>("CVControl3");
    ASSERT_NE(c3, nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("CVControl2"), nullptr);
    nb->setCurrentIndex(0);
    nb->setCurrentIndex(2);
    EXPECT_EQ(page.adminImpl().controlPage(3), c3);
    EXPECT_EQ(page.findChildren<QWidget*>("CVControl3").size(), 1);
}

// ---------------------------------------------------------------------------
// Bindings: every value to its field and back.

struct Binding
{
    // Object name of the entry field.
    const char* field;
    unsigned long k;
    // The notification AdCtrl sends when this attribute changes.
    INotificationId id;
    std::function<std::string(AdCtrl&)> get;   // the value as the field shows it
    std::function<void(AdCtrl&, int32_t)> set; // a value of the row
};

// Integer attribute: the getter is read as its decimal text, and the setter takes the row's value
// as given.
#define INT(name, Name, field, k)                                                                  \
    Binding                                                                                        \
    {                                                                                              \
        field, k, AdCtrl::name##Id, [](AdCtrl& a) { return std::to_string(a.name()); },            \
            [](AdCtrl& a, int32_t v) { a.set##Name(v); }                                           \
    }
// Text attribute, set to the decimal text of the value. For example, fill gives the first clock
// row "101". The clock fields read such text as hexadecimal.
#define TEXT(name, Name, field, k)                                                                 \
    Binding                                                                                        \
    {                                                                                              \
        field, k, AdCtrl::name##Id, [](AdCtrl& a) { return a.name(); },                            \
            [](AdCtrl& a, int32_t v) { a.set##Name(std::to_string(v)); }                           \
    }

// clang-format off
const Binding bindings[] = {
    INT(cal_pw, Cal_pw, "EFCal_pw", 85),         TEXT(i2c_clk1, I2c_clk1, "EFI2c_clk1", 83),
    TEXT(i2c_clk2, I2c_clk2, "EFI2c_clk2", 82),  INT(lcd_time, Lcd_time, "EFLcd_time", 79),
    INT(crd_delay, Crd_delay, "EFCrd_delay", 76), INT(azi_lr, Azi_lr, "EFAzi_lr", 73),
    INT(pol_lr, Pol_lr, "EFPol_lr", 70),
    INT(smd1, Smd1, "EFSmd1", 8),   INT(mhd1, Mhd1, "EFMhd1", 9),   INT(nd1, Nd1, "EFNd1", 10),
    INT(sd1, Sd1, "EFSd1", 11),     INT(ss1, Ss1, "EFSs1", 12),     INT(od1, Od1, "EFOd1", 14),
    INT(ors1, Ors1, "EFOrs1", 19),  INT(ols1, Ols1, "EFOls1", 20),  INT(mot1, Mot1, "EFMot1", 21),
    INT(mmhl1, Mmhl1, "EFMmhl1", 22),
    INT(smd2, Smd2, "EFSmd2", 25),  INT(mhd2, Mhd2, "EFMhd2", 32),  INT(nd2, Nd2, "EFNd2", 33),
    INT(sd2, Sd2, "EFSd2", 34),     INT(ss2, Ss2, "EFSs2", 35),     INT(od2, Od2, "EFOd2", 27),
    INT(ors2, Ors2, "EFOrs2", 40),  INT(ols2, Ols2, "EFOls2", 41),  INT(mot2, Mot2, "EFMot2", 42),
    INT(mmhl2, Mmhl2, "EFMmhl2", 43),
    INT(mas_lr, Mas_lr, "EFMas_lr", 67),
    INT(smd3, Smd3, "EFSmd3", 46),  INT(mhd3, Mhd3, "EFMhd3", 53),  INT(nd3, Nd3, "EFNd3", 54),
    INT(sd3, Sd3, "EFSd3", 55),     INT(ss3, Ss3, "EFSs3", 56),     INT(od3, Od3, "EFOd3", 48),
    INT(ors3, Ors3, "EFOrs3", 61),  INT(ols3, Ols3, "EFOls3", 62),  INT(mot3, Mot3, "EFMot3", 63),
    INT(mmhl3, Mmhl3, "EFMmhl3", 64),
    INT(mas_MaxCM, Mas_MaxCM, "EFMas_MaxCM", 88), INT(mas_MonCM, Mas_MonCM, "EFMas_MonCM", 93),
    INT(mas_WMiCM, Mas_WMiCM, "EFMas_WMiCM", 94), INT(mas_MinCM, Mas_MinCM, "EFMas_MinCM", 95),
};
// clang-format on
#undef INT
#undef TEXT

// Only the number of rows is checked against the attribute count (42), not their order. The tests
// index snapshots by table row, for example 3 for lcd_time and 17 for smd2.
static_assert(std::size(bindings) == AdCtrl::attributeCount);

// Every value distinct: row i holds 100 + i.
void fill(AdCtrl& a, int32_t base = 100)
{
    // Row i gets base + i. With base 900 the last row, mas_MinCM at index 41, gets 941, and with
    // base 100 smd1 at index 7 gets 107. Because every value is distinct, a change that lands on
    // the wrong attribute shows up in a snapshot.
    for (std::size_t i = 0; i < std::size(bindings); ++i)
        bindings[i].set(a, base + static_cast<int32_t>(i));
}

// The current values as their fields would show them, in table order.
std::vector<std::string> snapshot(AdCtrl& a)
{
    std::vector<std::string> values;
    for (const Binding& b : bindings)
        values.push_back(b.get(a));
    return values;
}

// For each row the test checks three things. The field's identifier. Model to field: the value
// given at binding, then a new value of 7000 + i. Field to model: typing 20 + i changes exactly
// that attribute, sends one notification with the row's own id, and leaves the typed text as it
// stands.
TEST(NbpAdminBindings, EveryValueBothWays)
{
    Model m;
    fill(m.adCtrl);
    Page p(withSwitch(), &m.adCtrl);
    EventLog events(m.adCtrl);

    for (std::size_t i = 0; i < std::size(bindings); ++i)
    {
        const Binding& b = bindings[i];
        SCOPED_TRACE(b.field);
        QLineEdit* f = p.field(b.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(IWindow::id(f), W + b.k);
        // Object to control: the value the page was given, then a change.
        EXPECT_EQ(f->text().toStdString(), b.get(m.adCtrl));
        // 7000 + i and 20 + i differ from each other and from the filled 100 + i, so a stale value
        // cannot pass as the new one.
        b.set(m.adCtrl, 7000 + static_cast<int32_t>(i));
        EXPECT_EQ(f->text().toStdString(), std::to_string(7000 + i));

        // Control to object: exactly this value changes, once.
        const std::vector<std::string> before = snapshot(m.adCtrl);
        events.clear();
        f->setText(QString::number(20 + i));
        std::vector<std::string> expected = before;
        expected[i] = std::to_string(20 + i);
        EXPECT_EQ(snapshot(m.adCtrl), expected);
        EXPECT_EQ(events.ids, std::vector<std::string>{std::string(b.id)});
        EXPECT_EQ(f->text().toStdString(), std::to_string(20 + i));
    }
}

// Values set before the page is bound, including a negative one, appear in every field once it is
// bound.
TEST(NbpAdminBindings, PageMadeAfterTheValuesShowsThem)
{
    Model m;
    fill(m.adCtrl, 500);
    m.adCtrl.setSmd1(90).setMot3(2000).setCrd_delay(-250);
    Page p(withoutSwitch(), &m.adCtrl);
    for (const Binding& b : bindings)
        EXPECT_EQ(p.field(b.field)->text().toStdString(), b.get(m.adCtrl)) << b.field;
    EXPECT_EQ(p.field("EFSmd1")->text(), "90");
    EXPECT_EQ(p.field("EFMot3")->text(), "2000");
    EXPECT_EQ(p.field("EFCrd_delay")->text(), "-250");
}

// While no AdCtrl is bound, edits are dropped. Binding afterwards overwrites the edited fields
// with the model's values, so before[3] (lcd_time) and before[17] (smd2) come back.
TEST(NbpAdminBindings, EditsBeforeTheObjectStoreNothing)
{
    Model m;
    fill(m.adCtrl);
    Page p(withSwitch());
    const std::vector<std::string> before = snapshot(m.adCtrl);
    EXPECT_EQ(p.page->getAdCtrl(), nullptr);
    p.field("EFLcd_time")->setText("12");
    p.field("EFSmd2")->setText("13");
    p.page->setAdCtrl(&m.adCtrl);
    EXPECT_EQ(snapshot(m.adCtrl), before);
    EXPECT_EQ(p.field("EFLcd_time")->text().toStdString(), before[3]);
    EXPECT_EQ(p.field("EFSmd2")->text().toStdString(), before[17]);
}

// Every change of target sends adCtrlId once. Rebinding the same object sends nothing at all,
// either from the page or from the model. Binding another object refreshes every field. Unbinding
// with nullptr still counts as a change, but fields keep their text and later edits reach no
// model.
TEST(NbpAdminBindings, TargetChangesSignalAdCtrlId)
{
    Model m, other;
    fill(m.adCtrl);
    fill(other.adCtrl, 900);
    Page p(withSwitch());
    EventLog pageEvents(*p.page);
    p.page->setAdCtrl(&m.adCtrl);
    EXPECT_EQ(pageEvents.count(NbpAdmin::adCtrlId), 1u);
    EXPECT_EQ(p.page->getAdCtrl(), &m.adCtrl);

    EventLog modelEvents(m.adCtrl);
    p.page->setAdCtrl(&m.adCtrl); // the same again: nothing at all
    EXPECT_EQ(pageEvents.count(NbpAdmin::adCtrlId), 1u);
    EXPECT_TRUE(modelEvents.ids.empty());

    p.page->setAdCtrl(&other.adCtrl); // another refreshes every field
    EXPECT_EQ(pageEvents.count(NbpAdmin::adCtrlId), 2u);
    EXPECT_EQ(p.field("EFMas_MinCM")->text(), "941");

    p.page->setAdCtrl(nullptr); // fields keep their values, edits go nowhere
    EXPECT_EQ(pageEvents.count(NbpAdmin::adCtrlId), 3u);
    EXPECT_EQ(p.field("EFMas_MinCM")->text(), "941");
    p.field("EFMas_MinCM")->setText("5");
    EXPECT_EQ(other.adCtrl.mas_MinCM(), 941);
    EXPECT_TRUE(modelEvents.ids.empty());
}

// The cases run in order on one field, so a refused text leaves the previous case's value. "12abc"
// keeps 12. "" stores 0. "abc" keeps that 0. Leading spaces and a sign are accepted. "-" keeps the
// 7 that "+7" stored.
TEST(NbpAdminBindings, FieldTextsReadAsDecimalNumbers)
{
    Model m;
    fill(m.adCtrl);
    Page p(withSwitch(), &m.adCtrl);
    QLineEdit* f = p.field("EFLcd_time");
    // A text that is not one whole number is refused: the value stays, and
    // the taken edit shows it.
    struct Case
    {
        const char* text;
        int32_t value;
        const char* shown; // once the edit is taken
    };
    const Case cases[] = {{"12", 12, "12"},   {"12abc", 12, "12"}, {"", 0, "0"},   {"abc", 0, "0"},
                          {"  42", 42, "42"}, {"-5", -5, "-5"},    {"+7", 7, "7"}, {"-", 7, "7"}};
    for (const Case& c : cases)
    {
        f->setText(text(c.text));
        EXPECT_EQ(m.adCtrl.lcd_time(), c.value) << c.text;
        EXPECT_EQ(f->text(), text(c.text)); // while typing it stands
        // Emulates the field losing focus. At that point a refused text is replaced by the stored
        // value.
        emit f->editingFinished();
        EXPECT_EQ(f->text(), text(c.shown)) << c.text;
    }
}

// Each keystroke is stored at once. Three backspaces from 500 give 50, 5 and then an empty field
// read as 0, and typing 250 stores 2, 25 and 250. Showing the page and focusing the field are
// needed for the simulated keys to reach it.
TEST(NbpAdminBindings, EveryChangeIsStoredAsItHappens)
{
    Model m;
    fill(m.adCtrl);
    m.adCtrl.setCrd_delay(500);
    Page p(withSwitch(), &m.adCtrl);
    p.page->show();
    QLineEdit* f = p.field("EFCrd_delay");
    std::vector<int32_t> stored;
    EventLog events(m.adCtrl);
    events.onEvent = [&](const INotificationEvent& e)
    {
        if (e.notificationId() == AdCtrl::crd_delayId)
            stored.push_back(m.adCtrl.crd_delay());
    };
    f->setFocus();
    // Moves the cursor to the end without selecting, so each Backspace removes the last digit.
    f->end(false);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(f, Qt::Key_Backspace);
    QTest::keyClicks(f, "250");
    EXPECT_EQ(stored, (std::vector<int32_t>{50, 5, 0, 2, 25, 250}));
}

// A text that reads as the value already stored, such as "007" for 7, sends no notification and
// keeps its leading zeros. The model setting 7 again also leaves the text alone. Only a different
// number, 8, replaces it.
TEST(NbpAdminBindings, SameNumberLeavesTheTextAsTyped)
{
    Model m;
    fill(m.adCtrl);
    m.adCtrl.setMot2(7);
    Page p(withSwitch(), &m.adCtrl);
    EventLog events(m.adCtrl);
    QLineEdit* f = p.field("EFMot2");
    f->setText("007");
    EXPECT_EQ(m.adCtrl.mot2(), 7);
    EXPECT_TRUE(events.ids.empty());
    EXPECT_EQ(f->text(), "007");
    m.adCtrl.setMot2(7); // a card that brings 7 again
    EXPECT_EQ(f->text(), "007");
    m.adCtrl.setMot2(8);
    EXPECT_EQ(f->text(), "8");
}

// Clock fields take hexadecimal text and store it as typed. "zz" is refused, so one notification
// is counted. Setting the same text from the model sends nothing more, and a model text with a 0x
// prefix is shown as it is.
TEST(NbpAdminBindings, ClockTextsPassWhenHexadecimal)
{
    Model m;
    fill(m.adCtrl);
    Page p(withSwitch(), &m.adCtrl);
    EventLog events(m.adCtrl);
    QLineEdit* f = p.field("EFI2c_clk1");
    f->setText("1c");
    EXPECT_EQ(m.adCtrl.i2c_clk1(), "1c");
    f->setText("zz"); // no hexadecimal number: refused
    EXPECT_EQ(m.adCtrl.i2c_clk1(), "1c");
    EXPECT_EQ(events.count(AdCtrl::i2c_clk1Id), 1u);
    emit f->editingFinished();
    EXPECT_EQ(f->text(), "1c");
    m.adCtrl.setI2c_clk1("1c");
    EXPECT_EQ(events.count(AdCtrl::i2c_clk1Id), 1u);
    m.adCtrl.setI2c_clk1("0x18");
    EXPECT_EQ(f->text(), "0x18");
}

TEST(NbpAdminBindings, NumbersBeyondTheirCardFieldAreRefused)
{
    Model m;
    fill(m.adCtrl);
    Page p(withSwitch(), &m.adCtrl);
    // A 16-bit field of the card holds -32768 to 32767, a clock byte 0 to FF;
    // beyond that the text is refused and the taken edit shows the value.
    struct Case
    {
        const char* field;
        const char* text;
        const char* stored;
    };
    // The cases run in order per field. Each refused text keeps the previous case's value. For
    // example, "32768" leaves the 32767 stored just before it, and "1ff" leaves the text "0x00FF",
    // whose value is 255.
    const Case cases[] = {
        {"EFLcd_time", "32767", "32767"},
        {"EFLcd_time", "32768", "32767"},
        {"EFLcd_time", "70000", "32767"},
        {"EFLcd_time", "99999999999", "32767"},
        {"EFCrd_delay", "-32768", "-32768"},
        {"EFCrd_delay", "-32769", "-32768"},
        {"EFCrd_delay", "-4294967296", "-32768"},
        {"EFI2c_clk1", "ff", "ff"},
        {"EFI2c_clk1", "100", "ff"},
        {"EFI2c_clk1", "0x00FF", "0x00FF"},
        {"EFI2c_clk1", "1ff", "0x00FF"},
        {"EFI2c_clk1", "100000000ff", "0x00FF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        const Binding* b =
            std::find_if(std::begin(bindings), std::end(bindings),
                         [&](const Binding& r) { return std::string(r.field) == c.field; });
        ASSERT_NE(b, std::end(bindings));
        QLineEdit* f = p.field(c.field);
        f->setText(text(c.text));
        EXPECT_EQ(b->get(m.adCtrl), c.stored);
        emit f->editingFinished();
        EXPECT_EQ(f->text(), text(c.stored));
    }
}

// Typing stops at the entry limit: 4 characters for a cell, giving "1234", and 2 for a clock
// field, giving "ab". A model value longer than the limit is still shown whole. Removing a
// character stores -12345, but a new key is refused because the text is still beyond the limit.
TEST(NbpAdminBindings, TypingStopsAtTheLimitButLongValuesShowWhole)
{
    Model m;
    fill(m.adCtrl);
    Page p(withSwitch(), &m.adCtrl);
    p.page->show();
    QLineEdit* smd = p.field("EFSmd1");
    smd->clear();
    smd->setFocus();
    QTest::keyClicks(smd, "123456");
    EXPECT_EQ(smd->text(), "1234");
    EXPECT_EQ(m.adCtrl.smd1(), 1234);
    QLineEdit* clk = p.field("EFI2c_clk2");
    clk->clear();
    QTest::keyClicks(clk, "abc");
    EXPECT_EQ(clk->text(), "ab");

    // A value wider than the field is shown whole, not cut to the limit.
    m.adCtrl.setCal_pw(-123456);
    QLineEdit* pw = p.field("EFCal_pw");
    EXPECT_EQ(pw->text(), "-123456");
    EXPECT_EQ(m.adCtrl.cal_pw(), -123456);
    pw->setFocus();
    pw->end(false);
    QTest::keyClick(pw, Qt::Key_Backspace); // it can still be shortened
    EXPECT_EQ(m.adCtrl.cal_pw(), -12345);
    QTest::keyClicks(pw, "9");
    EXPECT_EQ(pw->text(), "-12345");
}

// Sub-pages that were never turned to already follow the model, because initializePart built them.
// An edit to smd2 leaves smd1 (107) and smd3 (128) unchanged.
TEST(NbpAdminBindings, AnUnopenedSubPageFollowsItsValues)
{
    Model m;
    fill(m.adCtrl);
    Page p(withSwitch(), &m.adCtrl);
    m.adCtrl.setSs3(-17);
    EXPECT_EQ(p.field("EFSs3")->text(), "-17");
    p.field("EFSmd2")->setText("12");
    EXPECT_EQ(m.adCtrl.smd2(), 12);
    EXPECT_EQ(m.adCtrl.smd1(), 107);
    EXPECT_EQ(m.adCtrl.smd3(), 128);
}

// Binding an AdCtrl before initializePart builds every sub-page and fills it. mmhl3 is row 37, so
// it shows 137.
TEST(NbpAdminBindings, BindingBeforeReadyBuildsEverySubPage)
{
    Model m;
    fill(m.adCtrl);
    ToolsArguments args(withSwitch());
    NbpAdmin page(W, nullptr, nullptr, NbpAdmin::defaultFramingSpec());
    page.setAdCtrl(&m.adCtrl);
    auto* f = page.findChild<QLineEdit*>("EFMmhl3");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text(), "137");
}

// ---------------------------------------------------------------------------
// The administrator switch.

std::vector<QWidget*> editableAreas(const Page& p)
{
    // The four areas that the switch enables or disables as a whole.
    return {p.find("CVControl1"), p.find("CVControl2"), p.find("CVControl3"), p.find("CVGeneral")};
}

// Without the switch every area and field is disabled. Typing into a disabled field stores
// nothing. The notebook stays enabled, so its tabs still turn when clicked.
TEST(NbpAdminSwitch, WithoutItNothingTakesInputButTabsTurn)
{
    Model m;
    fill(m.adCtrl);
    Page p(withoutSwitch(), &m.adCtrl);
    p.page->show();
    for (QWidget* area : editableAreas(p))
    {
        ASSERT_NE(area, nullptr);
        EXPECT_FALSE(area->isEnabled()) << area->objectName().toStdString();
    }
    for (const Binding& b : bindings)
        EXPECT_FALSE(p.field(b.field)->isEnabled()) << b.field;

    // Values are shown; typing changes nothing.
    EXPECT_EQ(p.field("EFSmd1")->text(), "107");
    QTest::keyClicks(p.field("EFSmd1"), "9");
    EXPECT_EQ(m.adCtrl.smd1(), 107);

    auto* nb = p.find<QTabWidget>("NBControl");
    EXPECT_TRUE(nb->isEnabled());
    QTest::mouseClick(nb->tabBar(), Qt::LeftButton, {}, nb->tabBar()->tabRect(2).center());
    EXPECT_EQ(nb->currentIndex(), 2);
    QTest::mouseClick(nb->tabBar(), Qt::LeftButton, {}, nb->tabBar()->tabRect(1).center());
    EXPECT_EQ(nb->currentIndex(), 1);
}

// Without the switch the password field is in Password echo mode. The initial text shows as four
// copies of one mask character. A bound value is held in text but never shown. The inner scope
// destroys the first page before the second is made.
TEST(NbpAdminSwitch, WithoutItThePasswordIsMasked)
{
    Model m;
    fill(m.adCtrl);
    {
        Page p(withoutSwitch());
        EXPECT_EQ(p.field("EFCal_pw")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(p.field("EFCal_pw")->displayText(),
                  QString(4, p.field("EFCal_pw")->displayText().front()));
        p.page->setAdCtrl(&m.adCtrl);
        EXPECT_EQ(p.field("EFCal_pw")->text(), "100"); // the value is there, only hidden
        EXPECT_NE(p.field("EFCal_pw")->displayText(), "100");
    }
    Page p(withSwitch(), &m.adCtrl);
    EXPECT_EQ(p.field("EFCal_pw")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(p.field("EFCal_pw")->displayText(), "100");
}

// Masking is in place from construction, before initializePart asks for the switch.
TEST(NbpAdminSwitch, MaskedBeforeTheSwitchIsAsked)
{
    ToolsArguments args(withSwitch());
    NbpAdmin page(W, nullptr, nullptr, NbpAdmin::defaultFramingSpec());
    EXPECT_EQ(page.findChild<QLineEdit*>("EFCal_pw")->echoMode(), QLineEdit::Password);
}

// The switch must match one whole argument exactly, with the same case, at any position. The
// program path counts too.
TEST(NbpAdminSwitch, OnlyTheWholeArgumentCounts)
{
    const std::string sw = KT_ADMIN_SWITCH;
    // An upper-case copy, to show that matching is case-sensitive.
    std::string upper = sw;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case
    {
        std::vector<std::string> args;
        bool editable;
    };
    const Case cases[] = {
        {{"kt840crd", sw}, true},
        {{"kt840crd", "a", sw, "b"}, true},
        {{sw}, true}, // the program path counts like any argument
        {{"kt840crd"}, false},
        {{"kt840crd", upper}, false},
        {{"kt840crd", sw + " "}, false},
        {{"kt840crd", sw + "x"}, false},
        {{"kt840crd", sw.substr(0, sw.size() - 1)}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(i); // the case, not the switch text
        Page p(c.args);
        for (QWidget* area : editableAreas(p))
            EXPECT_EQ(area->isEnabled(), c.editable) << area->objectName().toStdString();
        EXPECT_EQ(p.field("EFCal_pw")->echoMode(),
                  c.editable ? QLineEdit::Normal : QLineEdit::Password);
    }
}

// Until initializePart the general area is enabled, because nothing has been asked yet. The admin
// switch reports its answer, 0 when the argument is missing, once on the ready step. The watcher
// must be attached before that step or the answer is missed. Later argument changes and rebinding
// do not ask again.
TEST(NbpAdminSwitch, AskedOnceOnTheReadyEvent)
{
    ToolsArguments args(withoutSwitch());
    NbpAdmin page(W, nullptr, nullptr, NbpAdmin::defaultFramingSpec());
    EXPECT_TRUE(page.findChild<QWidget*>("CVGeneral")->isEnabled()); // not asked yet
    std::vector<int> answers;
    IVBConnection watch([&](const INotificationEvent& e)
                        { answers.push_back(*e.eventDataAs<int>()); });
    watch.attach(*page.adminImpl().adminSwitch(), ResultConnection::actionResultId);
    page.initializePart();
    EXPECT_EQ(answers, std::vector<int>{0});
    EXPECT_FALSE(page.findChild<QWidget*>("CVGeneral")->isEnabled());
    Tools::setArguments(withSwitch()); // later arguments change nothing
    page.setAdCtrl(nullptr);
    EXPECT_FALSE(page.findChild<QWidget*>("CVGeneral")->isEnabled());
    EXPECT_EQ(answers.size(), 1u);
}

// ---------------------------------------------------------------------------
// Teardown in both orders.

TEST(NbpAdminTeardown, PageFirstLeavesTheValuesWorking)
{
    // Destroying the page first must leave the model's setters working with no page to notify.
    Model m;
    fill(m.adCtrl);
    {
        Page p(withSwitch(), &m.adCtrl);
        p.field("EFSmd1")->setText("1");
    }
    m.adCtrl.setSmd1(2).setI2c_clk1("ff");
    EXPECT_EQ(m.adCtrl.smd1(), 2);
}

// Destroying the model first makes the page send adCtrlId once and drop its pointer. Edits after
// that keep their text and reach nothing.
TEST(NbpAdminTeardown, ValuesFirstLeavesThePageQuiet)
{
    auto m = std::make_unique<Model>();
    fill(m->adCtrl);
    Page p(withSwitch(), &m->adCtrl);
    EventLog pageEvents(*p.page);
    m.reset();
    EXPECT_EQ(pageEvents.count(NbpAdmin::adCtrlId), 1u);
    EXPECT_EQ(p.page->getAdCtrl(), nullptr);
    p.field("EFSmd1")->setText("1"); // goes nowhere
    EXPECT_EQ(p.field("EFSmd1")->text(), "1");
}

} // namespace
