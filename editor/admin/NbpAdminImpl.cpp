/*
 * Builds and tears down the widgets of the administrator page and binds its entry fields to AdCtrl
 * values. Three tables drive it: generalRows lays out the general area, cellRows lays out each
 * Control sub-page's grid, and bindingRows says which field carries which AdCtrl value and through
 * which accessors. Each field is kept in fields_ under its value name, so a binding finds its
 * field by name, building the field's sub-page on first need. On the page's ready signal a
 * ResultConnection asks Tools for the administrator switch, and four enablers turn its result into
 * enabled windows and an unmasked password. The destructor detaches every connection before any
 * widget is deleted.
 */
#include <admin/NbpAdminImpl.hpp>

#include <pages/PageControls.hpp>

#include <gui/ICanvas.hpp>
#include <gui/IControlNotifier.hpp>
#include <gui/IEntryLimit.hpp>
#include <gui/ILooks.hpp>
#include <gui/IMultiCellCanvas.hpp>
#include <gui/ITextFit.hpp>
#include <gui/IVBNotebookPage.hpp>
#include <gui/IVBPageHandler.hpp>
#include <model/CardLayout.hpp>
#include <model/Tools.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>

namespace
{

// A control of the general area, in creation order. A field names its AdCtrl
// value; a label or unit text names the value it stands beside.
struct GeneralRow
{
    // Identifier passed to control() for this widget; the rows run from 66 to 98.
    unsigned long k;
    enum Kind
    {
        unit,
        label,
        field
    } kind;
    // AdCtrl value name; each field is stored in fields_ under it.
    const char* value;
    // Object name of the widget: EF for fields, ST for static texts.
    const char* name;
    // Initial text; nullptr only for the password field, which gets KT_CALIBRATION_PASSWORD
    // instead.
    const char* text;
    QRect rect;
    // Entry limit for fields; it is 0 in label and unit rows, where it goes unused.
    int limit;
};

// clang-format off
constexpr GeneralRow generalRows[] = {
    {66, GeneralRow::unit,  "mas_lr",    "STMas_lrUnit",    "ms",                              {284, 195, 20, 16}, 0},
    {67, GeneralRow::field, "mas_lr",    "EFMas_lr",        "100",                             {219, 192, 63, 23}, 3},
    {68, GeneralRow::label, "mas_lr",    "STMas_lr",        "Mast Up-down delay:",             {79, 195, 136, 16}, 0},
    {69, GeneralRow::label, "pol_lr",    "STPol_lr",        "Polarisation Left-right delay :", {29, 170, 187, 16}, 0},
    {70, GeneralRow::field, "pol_lr",    "EFPol_lr",        "100",                             {219, 167, 63, 23}, 3},
    {71, GeneralRow::unit,  "pol_lr",    "STPol_lrUnit",    "ms",                              {284, 170, 20, 16}, 0},
    {72, GeneralRow::unit,  "azi_lr",    "STAzi_lrUnit",    "ms",                              {284, 145, 20, 16}, 0},
    {73, GeneralRow::field, "azi_lr",    "EFAzi_lr",        "100",                             {219, 142, 63, 23}, 3},
    {74, GeneralRow::label, "azi_lr",    "STAzi_lr",        "Azimut Left-right delay :",       {63, 145, 153, 16}, 0},
    {75, GeneralRow::label, "crd_delay", "STCrd_delay",     "Card eject delay :",              {103, 120, 113, 16}, 0},
    {76, GeneralRow::field, "crd_delay", "EFCrd_delay",     "100",                             {219, 117, 63, 23}, 3},
    {77, GeneralRow::unit,  "crd_delay", "STCrd_delayUnit", "ms",                              {284, 120, 20, 16}, 0},
    {78, GeneralRow::unit,  "lcd_time",  "STLcd_timeUnit",  "ms",                              {284, 95, 20, 16}, 0},
    {79, GeneralRow::field, "lcd_time",  "EFLcd_time",      "250",                             {219, 92, 63, 23}, 3},
    {80, GeneralRow::label, "lcd_time",  "STLcd_time",      "LCD Update Time :",               {95, 95, 121, 16}, 0},
    {81, GeneralRow::label, "i2c_clk2",  "STI2c_clk2",      "I2C Clock Ch2 :",                 {119, 70, 97, 16}, 0},
    {82, GeneralRow::field, "i2c_clk2",  "EFI2c_clk2",      "18",                              {219, 67, 49, 23}, 2},
    {83, GeneralRow::field, "i2c_clk1",  "EFI2c_clk1",      "1C",                              {219, 42, 49, 23}, 2},
    {84, GeneralRow::label, "i2c_clk1",  "STI2c_clk1",      "I2C Clock Ch1 :",                 {119, 45, 97, 16}, 0},
    {85, GeneralRow::field, "cal_pw",    "EFCal_pw",        nullptr,                           {219, 17, 70, 23}, 4},
    {86, GeneralRow::label, "cal_pw",    "STCal_pw",        "Calibration Password :",          {70, 20, 146, 16}, 0},
    {87, GeneralRow::label, "mas_MaxCM", "STMas_MaxCM",     "Mast max. Position:",             {80, 218, 136, 16}, 0},
    {88, GeneralRow::field, "mas_MaxCM", "EFMas_MaxCM",     "100",                             {220, 215, 63, 23}, 4},
    {89, GeneralRow::unit,  "mas_MaxCM", "STMas_MaxCMUnit", "cm",                              {284, 218, 20, 16}, 0},
    {90, GeneralRow::label, "mas_MonCM", "STMas_MonCM",     "Mast mont. Position:",            {80, 243, 136, 16}, 0},
    {91, GeneralRow::label, "mas_WMiCM", "STMas_WMiCM",     "Mast wmin. Position:",            {80, 268, 136, 16}, 0},
    {92, GeneralRow::label, "mas_MinCM", "STMas_MinCM",     "Mast min. Position:",             {80, 293, 136, 16}, 0},
    {93, GeneralRow::field, "mas_MonCM", "EFMas_MonCM",     "100",                             {220, 240, 63, 23}, 4},
    {94, GeneralRow::field, "mas_WMiCM", "EFMas_WMiCM",     "100",                             {220, 265, 63, 23}, 4},
    {95, GeneralRow::field, "mas_MinCM", "EFMas_MinCM",     "100",                             {220, 290, 63, 23}, 4},
    {96, GeneralRow::unit,  "mas_MonCM", "STMas_MonCMUnit", "cm",                              {284, 243, 20, 16}, 0},
    {97, GeneralRow::unit,  "mas_WMiCM", "STMas_WMiCMUnit", "cm",                              {284, 268, 20, 16}, 0},
    {98, GeneralRow::unit,  "mas_MinCM", "STMas_MinCMUnit", "cm",                              {284, 293, 20, 16}, 0},
};
// clang-format on

// One label and its entry field on a sub-page; the value is the stem
// followed by the sub-page's number ("smd1").
struct CellRow
{
    const char* label;
    const char* stem;
    // Widget name part: EF or ST, then this, then the sub-page number, as in EFSmd1.
    const char* nameStem;
    // Grid cell of the label; its field goes two columns to the right, so SMD's label sits at
    // column 2 and its field at column 4.
    int column;
    int row;
    const char* initial;
    // Identifiers per sub-page; createControlPage creates the controls in ascending order of
    // these, mixing labels and fields.
    unsigned long labelK[NbpAdminImpl::subPageCount];
    unsigned long fieldK[NbpAdminImpl::subPageCount];
};

// clang-format off
constexpr CellRow cellRows[] = {
    {"SMD :",  "smd",  "Smd",  2, 2,  "90",   {3, 24, 45},  {8, 25, 46}},
    {"OD :",   "od",   "Od",   6, 2,  "3",    {13, 26, 47}, {14, 27, 48}},
    {"MHD :",  "mhd",  "Mhd",  2, 4,  "10",   {4, 28, 49},  {9, 32, 53}},
    {"ORS :",  "ors",  "Ors",  6, 4,  "0",    {15, 36, 57}, {19, 40, 61}},
    {"ND :",   "nd",   "Nd",   2, 6,  "30",   {5, 29, 50},  {10, 33, 54}},
    {"OLS :",  "ols",  "Ols",  6, 6,  "0",    {16, 37, 58}, {20, 41, 62}},
    {"SD :",   "sd",   "Sd",   2, 8,  "15",   {6, 30, 51},  {11, 34, 55}},
    {"MOT :",  "mot",  "Mot",  6, 8,  "2000", {17, 38, 59}, {21, 42, 63}},
    {"SS :",   "ss",   "Ss",   2, 10, "15",   {7, 31, 52},  {12, 35, 56}},
    {"MMHL :", "mmhl", "Mmhl", 6, 10, "100",  {18, 39, 60}, {22, 43, 64}},
};
// clang-format on

constexpr unsigned long subPageK[NbpAdminImpl::subPageCount] = {2, 23, 44};
// Requested minimum size of each sub-page, cut down to the room the notebook offers.
constexpr QSize subPageMinimum[NbpAdminImpl::subPageCount] = {{290, 233}, {355, 267}, {355, 267}};
// Entry limit of every sub-page field.
constexpr int subPageTextLimit = 4;

// The bindings in the order of attaching: a value, its sub-page (0 for the
// general area) and its accessors. The clock values are texts. On the card
// every integer is a 16-bit field and every clock a byte.
struct BindingRow
{
    const char* value;
    int subPage;
    // AdCtrl notification id of the value, formed as AdCtrl::<name>Id.
    INotificationId id;
    // Exactly one pair is set: getInt and setInt for the INT_ROW rows, getText and setText for the
    // TEXT_ROW rows.
    int32_t (AdCtrl::*getInt)() const;
    AdCtrl& (AdCtrl::*setInt)(int32_t);
    const std::string& (AdCtrl::*getText)() const;
    AdCtrl& (AdCtrl::*setText)(const std::string&);
};

// Turns the value name into a string and pastes it into the id, getter and setter names, so
// INT_ROW(smd1, Smd1, 1) names AdCtrl::smd1Id, AdCtrl::smd1 and AdCtrl::setSmd1.
#define INT_ROW(name, Name, page)                                                                  \
    {                                                                                              \
#name, page, AdCtrl::name##Id, &AdCtrl::name, &AdCtrl::set##Name, nullptr, nullptr         \
    }
#define TEXT_ROW(name, Name, page)                                                                 \
    {                                                                                              \
#name, page, AdCtrl::name##Id, nullptr, nullptr, &AdCtrl::name, &AdCtrl::set##Name         \
    }

// clang-format off
const BindingRow bindingRows[] = {
    INT_ROW(cal_pw, Cal_pw, 0),       TEXT_ROW(i2c_clk1, I2c_clk1, 0),  TEXT_ROW(i2c_clk2, I2c_clk2, 0),
    INT_ROW(lcd_time, Lcd_time, 0),   INT_ROW(crd_delay, Crd_delay, 0), INT_ROW(azi_lr, Azi_lr, 0),
    INT_ROW(pol_lr, Pol_lr, 0),
    INT_ROW(smd1, Smd1, 1), INT_ROW(mhd1, Mhd1, 1), INT_ROW(nd1, Nd1, 1),   INT_ROW(sd1, Sd1, 1),
    INT_ROW(ss1, Ss1, 1),   INT_ROW(od1, Od1, 1),   INT_ROW(ors1, Ors1, 1), INT_ROW(ols1, Ols1, 1),
    INT_ROW(mot1, Mot1, 1), INT_ROW(mmhl1, Mmhl1, 1),
    INT_ROW(smd2, Smd2, 2), INT_ROW(mhd2, Mhd2, 2), INT_ROW(nd2, Nd2, 2),   INT_ROW(sd2, Sd2, 2),
    INT_ROW(ss2, Ss2, 2),   INT_ROW(od2, Od2, 2),   INT_ROW(ors2, Ors2, 2), INT_ROW(ols2, Ols2, 2),
    INT_ROW(mot2, Mot2, 2), INT_ROW(mmhl2, Mmhl2, 2),
    INT_ROW(mas_lr, Mas_lr, 0),
    INT_ROW(smd3, Smd3, 3), INT_ROW(mhd3, Mhd3, 3), INT_ROW(nd3, Nd3, 3),   INT_ROW(sd3, Sd3, 3),
    INT_ROW(ss3, Ss3, 3),   INT_ROW(od3, Od3, 3),   INT_ROW(ors3, Ors3, 3), INT_ROW(ols3, Ols3, 3),
    INT_ROW(mot3, Mot3, 3), INT_ROW(mmhl3, Mmhl3, 3),
    INT_ROW(mas_MaxCM, Mas_MaxCM, 0), INT_ROW(mas_MonCM, Mas_MonCM, 0),
    INT_ROW(mas_WMiCM, Mas_WMiCM, 0), INT_ROW(mas_MinCM, Mas_MinCM, 0),
};
// clang-format on

#undef INT_ROW
#undef TEXT_ROW

// Twelve fields, twelve labels and nine unit texts.
static_assert(std::size(generalRows) == 33);
// Every AdCtrl attribute needs a binding: one per cell row on each sub-page, plus the twelve
// general values.
static_assert(std::size(cellRows) * NbpAdminImpl::subPageCount + 12 == AdCtrl::attributeCount);

QLabel* makeText(QLabel* label, const char* text, bool aligned)
{
    // Only labels are aligned; unit texts keep the plain look.
    if (aligned)
        PageControls::makeLabel(label);
    label->setText(PageControls::text(text));
    return label;
}

QLineEdit* makeField(QLineEdit* field, const char* text, int limit)
{
    // The field is made to notify its changes, and its limit is installed before the initial text
    // goes in.
    IControlNotifier::of(field).enableNotification();
    IEntryLimit::install(field, limit);
    field->setText(PageControls::text(text));
    return field;
}

template <class T> void deleteLastFirst(std::vector<QPointer<T>>& widgets)
{
    // Deletes newest first. A QPointer whose widget a parent has already destroyed gives nullptr,
    // and deleting nullptr does nothing.
    while (!widgets.empty())
    {
        delete widgets.back().data();
        widgets.pop_back();
    }
}

} // namespace

NbpAdminImpl::NbpAdminImpl() = default;

NbpAdminImpl::~NbpAdminImpl()
{
    // Every connection stops observing before anything is deleted.
    records_.clear();
    bindings().clear();
    if (pageHandler_)
        pageHandler_->stop();
    pageHandler_.reset();
    // Enablers observe adminSwitch_, so they detach before it does.
    for (auto it = enablers_.rbegin(); it != enablers_.rend(); ++it)
        if (*it)
            (*it)->detach();
    if (adminSwitch_)
        adminSwitch_->detach();

    tools_.reset();
    // Widgets are deleted with controls before the canvas that holds them: the general area first,
    // then each sub-page from the last back, then the notebook.
    deleteLastFirst(generalControls_);
    delete general_.data();
    for (auto it = subPages_.rbegin(); it != subPages_.rend(); ++it)
    {
        deleteLastFirst(it->controls);
        delete it->canvas.data();
        it->settings.reset();
    }
    delete subNotebook_.data();
    // Enablers and the switch are freed only after every widget, having been detached above.
    for (auto it = enablers_.rbegin(); it != enablers_.rend(); ++it)
        it->reset();
    adminSwitch_.reset();
}

void NbpAdminImpl::buildSubparts()
{
    // part() must be non-null here, as it is dereferenced at once.
    ICanvas& page = *part();

    // The sub-notebook must exist before the page handler and the tab settings, which all take it.
    subNotebook_ = control<QTabWidget>(&page, 1, "NBControl", {440, 25, 320, 320});
    pageHandler_ = std::make_unique<IVBPageHandler>(subNotebook_);

    subPages_[0].settings = std::make_unique<IVBNotebookPage>(subNotebook_);
    // Control 1 is built at once, since its settings exist by now; its tab text is set afterwards.
    controlPage(1);
    subPages_[0].settings->setTabText(PageControls::text("Control 1"));
    subPages_[1].settings =
        std::make_unique<IVBNotebookPage>(subNotebook_, PageControls::text("Control 2"));
    subPages_[2].settings =
        std::make_unique<IVBNotebookPage>(subNotebook_, PageControls::text("Control 3"));
    // The handler is given a builder per tab; Control 2 and Control 3 have settings but no canvas
    // until something asks for them.
    pageHandler_->addPage(*subPages_[0].settings, [this] { createControl1Page(); });
    pageHandler_->addPage(*subPages_[1].settings, [this] { createControl2Page(); });
    pageHandler_->addPage(*subPages_[2].settings, [this] { createControl3Page(); });

    ILooks::setBackground(subNotebook_, PageControls::pageBackground());

    buildGeneralArea();

    page.enableNotification();
    page.setBackgroundColor(PageControls::pageBackground());

    // Guarded so that a second call adds no second switch or enablers.
    if (!adminSwitch_)
    {
        // On the page's ready signal the switch runs queryAdminSwitch and publishes its int result
        // under actionResultId.
        adminSwitch_ = std::make_unique<ResultConnection>([this] { return queryAdminSwitch(); });
        adminSwitch_->attach(page, IVBMiscellaneousIds::readyId);
    }
    // A slot that is already filled is kept, so repeated calls leave four enablers, each applying
    // the same result to its own window.
    for (int n = 0; n < 4; ++n)
    {
        if (enablers_[n])
            continue;
        enablers_[n] = std::make_unique<IVBConnection>(
            [this, n](const INotificationEvent& e)
            {
                // An event without an int counts as the switch being absent.
                const int* result = e.eventDataAs<int>();
                applyAdminSwitch(n, result && *result != 0);
            });
        enablers_[n]->attach(*adminSwitch_, ResultConnection::actionResultId);
    }
}

void NbpAdminImpl::buildGeneralArea()
{
    // Gets windowId() + 65; the general rows themselves use 66 to 98.
    general_ = new ICanvas(windowId() + 65, part(), part(), {40, 25, 320, 320});
    IWindow::identify(general_, QStringLiteral("CVGeneral"), windowId() + 65);
    // Rows are created in table order, not by identifier.
    for (const GeneralRow& r : generalRows)
    {
        QWidget* made = nullptr;
        if (r.kind == GeneralRow::field)
        {
            // The built-in password is a setting of the build.
            const char* text = r.text ? r.text : KT_CALIBRATION_PASSWORD;
            auto* field =
                makeField(control<QLineEdit>(general_, r.k, r.name, r.rect), text, r.limit);
            fields_[r.value] = field;
            made = field;
        }
        else
        {
            // Labels and unit texts are tracked for deletion, but not in fields_.
            made = makeText(control<QLabel>(general_, r.k, r.name, r.rect), r.text,
                            r.kind == GeneralRow::label);
        }
        generalControls_.emplace_back(made);
    }
    // Shown masked until the administrator switch is found.
    password_ = fields_.find("cal_pw")->second;
    password_->setEchoMode(QLineEdit::Password);
}

IMultiCellCanvas* NbpAdminImpl::controlPage(int n)
{
    // n is 1-based, from 1 to subPageCount; anything else gives nullptr.
    if (n < 1 || n > subPageCount)
        return nullptr;
    if (!subPages_[n - 1].canvas)
        createControlPage(n);
    // Can still be nullptr when createControlPage declined for want of tab settings or a part.
    return subPages_[n - 1].canvas;
}

IVBNotebookPage* NbpAdminImpl::controlPageSettings(int n) const
{
    // Never builds anything; it only reads the settings made in buildSubparts.
    return n >= 1 && n <= subPageCount ? subPages_[n - 1].settings.get() : nullptr;
}

void NbpAdminImpl::createControlPage(int n)
{
    SubPage& sub = subPages_[n - 1];
    // The tab's settings come first; nothing is built before them.
    if (sub.canvas || !sub.settings || !part())
        return;
    IVBCreationBracket bracket;
    const int i = n - 1;
    // Canvas identifier windowId() + 2, + 23 or + 44; the controls of those sub-pages use 3 to 22,
    // 24 to 43 and 45 to 64.
    auto* canvas = new IMultiCellCanvas(windowId() + subPageK[i], subNotebook_, subNotebook_);
    IWindow::identify(canvas, QStringLiteral("CVControl%1").arg(n), windowId() + subPageK[i]);
    sub.canvas = canvas;
    // Set as the tab's window before any control goes in.
    sub.settings->setPageWindow(canvas);

    // The controls in the order of their identifiers.
    struct Made
    {
        unsigned long k;
        const CellRow* row;
        bool field;
    };
    std::vector<Made> order;
    for (const CellRow& r : cellRows)
    {
        order.push_back({r.labelK[i], &r, false});
        order.push_back({r.fieldK[i], &r, true});
    }
    // For Control 1 this gives the SMD to SS labels (3 to 7), then their fields (8 to 12), then
    // OD's label and field (13, 14).
    std::sort(order.begin(), order.end(), [](const Made& a, const Made& b) { return a.k < b.k; });

    const std::string number = std::to_string(n);
    for (const Made& m : order)
    {
        // EFSmd1 for SMD's field on Control 1 and STSmd1 for its label, while fields_ gets the key
        // smd1.
        const std::string name = std::string(m.field ? "EF" : "ST") + m.row->nameStem + number;
        QWidget* made = nullptr;
        if (m.field)
        {
            auto* field = makeField(control<QLineEdit>(canvas, m.k, name.c_str(), QRect()),
                                    m.row->initial, subPageTextLimit);
            fields_[m.row->stem + number] = field;
            made = field;
        }
        else
        {
            made =
                makeText(control<QLabel>(canvas, m.k, name.c_str(), QRect()), m.row->label, true);
        }
        sub.controls.emplace_back(made);
    }
    canvas->setMinimumSize(subPageMinimum[i].boundedTo(ITextFit::pageRoom(subNotebook_)));
    // Index c in order matches index c in sub.controls, since both were filled in the same pass.
    for (std::size_t c = 0; c < order.size(); ++c)
    {
        const Made& m = order[c];
        // A field goes two columns right of its label, so OD's label takes column 6 and its field
        // column 8.
        canvas->addToCell(sub.controls[c], m.field ? m.row->column + 2 : m.row->column, m.row->row);
    }
    // Column 8 and row 10 are the last ones used, by MMHL's field.
    canvas->setColumnWidth(8, IMultiCellCanvas::defaultCellWidth, false);
    canvas->setRowHeight(10, IMultiCellCanvas::defaultCellHeight, false);
    if (n != 1)
        canvas->setBackgroundColor(PageControls::pageBackground());
}

void NbpAdminImpl::createAdCtrlVariable()
{
    // Runs once per impl, although NbpAdmin calls it on every set and get of the AdCtrl.
    if (bound_)
        return;
    bound_ = true;
    // The bracket is given connectAdCtrlVariable, which fires the control side of each record made
    // below.
    IVBCreationBracket bracket([this] { connectAdCtrlVariable(); });
    variable();
    for (const BindingRow& r : bindingRows)
    {
        // May build the value's sub-page on the way.
        QLineEdit* field = entryField(r.value);
        if (r.getInt)
        {
            // Integers go through entryInt with card::kWordRange and the clock texts through
            // entryHex with card::kByteRange; records_ keeps each binding in bindingRows order.
            records_.push_back(&bindings().entryInt(
                field, r.id, [get = r.getInt](AdCtrl& a) { return (a.*get)(); },
                [set = r.setInt](AdCtrl& a, int32_t v) { (a.*set)(v); }, card::kWordRange));
        }
        else
        {
            records_.push_back(&bindings().entryHex(
                field, r.id, [get = r.getText](AdCtrl& a) { return (a.*get)(); },
                [set = r.setText](AdCtrl& a, const std::string& v) { (a.*set)(v); },
                card::kByteRange));
        }
    }
}

void NbpAdminImpl::connectAdCtrlVariable()
{
    // The first connection of each record is its control side.
    for (IVBBinding* record : records_)
        record->connection(0).fire();
}

QLineEdit* NbpAdminImpl::entryField(std::string_view value)
{
    // A name not in bindingRows gives nullptr, even if fields_ holds it.
    for (const BindingRow& r : bindingRows)
    {
        if (value != r.value)
            continue;
        // A sub-page field exists only once its page is built, so the page is made first.
        if (r.subPage != 0)
            controlPage(r.subPage);
        auto it = fields_.find(value);
        return it == fields_.end() ? nullptr : it->second.data();
    }
    return nullptr;
}

void NbpAdminImpl::createTools()
{
    // Made at most once, on first need.
    if (tools_)
        return;
    IVBCreationBracket bracket;
    tools_ = std::make_unique<Tools>();
    tools_->initializePart();
}

Tools* NbpAdminImpl::tools()
{
    createTools();
    return tools_.get();
}

int NbpAdminImpl::queryAdminSwitch()
{
    // The enablers read any nonzero result as enable.
    return tools()->argAvail(KT_ADMIN_SWITCH);
}

void NbpAdminImpl::applyAdminSwitch(int n, bool enable)
{
    // n from 0 to subPageCount - 1 picks sub-page n + 1, building it if needed; n equal to
    // subPageCount picks the general area.
    QWidget* window =
        n < subPageCount ? static_cast<QWidget*>(controlPage(n + 1)) : general_.data();
    if (window)
        window->setEnabled(enable);
    // Only the general area's enabler touches the password: it is shown in clear when enabled and
    // masked otherwise.
    if (n == subPageCount && password_)
        password_->setEchoMode(enable ? QLineEdit::Normal : QLineEdit::Password);
}
