/*
 * Builds the control-ports page from tables. layout() lists every control as eight header entries
 * plus eight per port, taken from rows, and sorts them by identifier. buildSubparts creates each
 * widget by its kind, colours it, sets its font and files it by identifier in byK. It then binds
 * the port count and each per-port attribute to KT840TypeLogic members chosen through the ports
 * table, and records enables bindings. connectSubparts later fires those bindings once, so each
 * row's high-byte channel and address take their enabled state from the row's 16-bit box.
 */
#include <pages/NbpPortCountImpl.hpp>

#include <pages/PageControls.hpp>

#include <gui/IEntryLimit.hpp>
#include <gui/ILooks.hpp>
#include <gui/INumericSpinButton.hpp>

#include <model/CardLayout.hpp>
#include <model/KT840TypeLogic.hpp>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{

// Selects which widget class buildSubparts creates and how it applies the entry's text.
enum class Kind
{
    heading,
    groupBox,
    label,
    entry,
    spin,
    check
};
// Which colours a spin button sets: none, its background, or its
// background and its buttons.
enum class Colour
{
    none,
    background,
    backgroundAndButtons
};

// One control of the page. k is its identifier and its index in byK, so every k must stay below
// 41. For a spin button low..high is its range; for an entry, high is the limit passed to
// IEntryLimit::install.
struct Control
{
    unsigned long k;
    Kind kind;
    std::string name;
    QRect rect;
    std::string text; // the text, or a spin button's value
    int font;         // points of "Arial"; 0: the page's font
    int low = 0, high = 0;
    Colour colour = Colour::none;
};

// The four port rows: identifiers and y of each column.
struct Row
{
    // Per-port identifiers. They interleave with the header's identifiers, so layout sorts by k
    // once everything is pushed.
    unsigned long label, title, highChannel, lowChannel, dollar, highAddress, lowAddress, check;
    // labelY places the "Port n" label. fieldY is shared by the title and both address entries,
    // and spinY by both channel spin buttons.
    int labelY, fieldY, spinY, dollarY, checkY;
};
// Row p holds port p+1. For example, port 1's title entry is k 5, its high-channel spin k 13, its
// low-channel spin k 33 and its 16-bit box k 29.
constexpr Row rows[4] = {
    {6, 5, 13, 33, 15, 16, 34, 29, 197, 194, 193, 197, 202},
    {7, 10, 19, 38, 25, 22, 35, 30, 231, 226, 225, 229, 235},
    {8, 11, 20, 39, 26, 23, 36, 31, 264, 258, 257, 261, 267},
    {9, 12, 21, 40, 27, 24, 37, 32, 292, 290, 289, 293, 299},
};

// Every control of the page, in the order of its identifier.
std::vector<Control> layout()
{
    // The header controls. k 3 is the port-count spin button, ranging 1..4 and starting at "1".
    std::vector<Control> c = {
        {1,
         Kind::heading,
         "STHeading",
         {30, 30, 750, 120},
         "Configure name, address and count of Control Ports",
         16},
        {2, Kind::groupBox, "GBPorts", {30, 150, 750, 190}, "", 0, 0, 0, Colour::background},
        {3, Kind::spin, "SBPortCount", {161, 227, 45, 30}, "1", 14, 1, 4, Colour::background},
        {4, Kind::label, "STPortCount", {49, 230, 106, 24}, "Port Count:", 16},
        {17, Kind::label, "STTitle", {290, 164, 36, 22}, "Title", 14},
        {14, Kind::label, "STChannel", {359, 164, 103, 22}, "Channel H/L", 14},
        {18, Kind::label, "STAddr", {538, 164, 75, 22}, "Addr H/L", 14},
        {28, Kind::label, "ST16Bit", {684, 164, 49, 22}, "16 Bit", 14},
    };
    // Adds eight controls per port, 32 in all. Together with the eight header entries, the
    // identifiers cover 1..40 with no gap and no duplicate.
    for (int p = 0; p < 4; ++p)
    {
        const Row& r = rows[p];
        // n is the 1-based port number used in names and texts. For example, p = 2 gives
        // "STPort3", "EFTitle3" and the starting title "A3".
        const std::string n = std::to_string(p + 1);
        c.push_back({r.label, Kind::label, "STPort" + n, {226, r.labelY, 51, 22}, "Port " + n, 14});
        // A title entry whose limit is 2 (high) and whose starting text is "A" plus the port
        // number.
        c.push_back(
            {r.title, Kind::entry, "EFTitle" + n, {281, r.fieldY, 55, 29}, "A" + n, 14, 0, 2});
        // High-channel spins range 0..1. Ports 1 and 2 get no colour, while ports 3 and 4 colour
        // their background and buttons.
        c.push_back({r.highChannel,
                     Kind::spin,
                     "SBChannel" + n + "h",
                     {365, r.spinY, 45, 30},
                     "0",
                     14,
                     0,
                     1,
                     p < 2 ? Colour::none : Colour::backgroundAndButtons});
        c.push_back({r.lowChannel,
                     Kind::spin,
                     "SBChannel" + n + "l",
                     {417, r.spinY, 45, 30},
                     "0",
                     14,
                     0,
                     1,
                     Colour::background});
        // The "$" label stands before the two address entries, which are bound below as
        // hexadecimal.
        c.push_back({r.dollar, Kind::label, "STDollar" + n, {509, r.dollarY, 11, 22}, "$", 14});
        // Both address entries start as "FF" with a limit of 2.
        c.push_back({r.highAddress,
                     Kind::entry,
                     "EFAddr" + n + "h",
                     {522, r.fieldY, 55, 29},
                     "FF",
                     14,
                     0,
                     2});
        c.push_back({r.lowAddress,
                     Kind::entry,
                     "EFAddr" + n + "l",
                     {584, r.fieldY, 55, 29},
                     "FF",
                     14,
                     0,
                     2});
        // Font 0 leaves the check box on the page's font.
        c.push_back({r.check, Kind::check, "CB16Bit" + n, {683, r.checkY, 68, 18}, "enable", 0});
    }
    // After sorting, the widgets are created in identifier order. For example, k 5, port 1's
    // title, comes right after k 4, although it was pushed after k 28.
    std::sort(c.begin(), c.end(), [](const Control& a, const Control& b) { return a.k < b.k; });
    return c;
}

// For background, paints Base and Window with the controls colour; for backgroundAndButtons,
// Button as well. autoFillBackground makes the widget fill its background from that palette. none
// returns before the palette is touched.
void setColour(QWidget* w, Colour colour)
{
    if (colour == Colour::none)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Base, PageControls::controlsColour());
    p.setColor(QPalette::Window, PageControls::controlsColour());
    if (colour == Colour::backgroundAndButtons)
        p.setColor(QPalette::Button, PageControls::controlsColour());
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

using Text = const std::string& (KT840TypeLogic::*)() const;
using SetText = KT840TypeLogic& (KT840TypeLogic::*)(const std::string&);
using Int = int32_t (KT840TypeLogic::*)() const;
using SetInt = KT840TypeLogic& (KT840TypeLogic::*)(int32_t);

// For one port, the model's event id, getter and setter of each of its six attributes, so that the
// binding loops can pick a port's members by index.
struct PortAttributes
{
    INotificationId titleId;
    Text title;
    SetText setTitle;
    INotificationId twoByteId;
    Int twoByte;
    SetInt setTwoByte;
    INotificationId highChannelId;
    Int highChannel;
    SetInt setHighChannel;
    INotificationId lowChannelId;
    Int lowChannel;
    SetInt setLowChannel;
    INotificationId highAddressId;
    Text highAddress;
    SetText setHighAddress;
    INotificationId lowAddressId;
    Text lowAddress;
    SetText setLowAddress;
};

// Pastes n into the model's member names in the struct's field order. For example, n = 2 gives
// antTitle2Id, antTitle2 and setAntTitle2, and so on up to setAntAdr2l.
#define KT_PORT(n)                                                                                 \
    PortAttributes                                                                                 \
    {                                                                                              \
        KT840TypeLogic::antTitle##n##Id, &KT840TypeLogic::antTitle##n,                             \
            &KT840TypeLogic::setAntTitle##n, KT840TypeLogic::ant2Byte##n##Id,                      \
            &KT840TypeLogic::isAnt2Byte##n, &KT840TypeLogic::enableAnt2Byte##n,                    \
            KT840TypeLogic::antCh##n##hId, &KT840TypeLogic::antCh##n##h,                           \
            &KT840TypeLogic::setAntCh##n##h, KT840TypeLogic::antCh##n##lId,                        \
            &KT840TypeLogic::antCh##n##l, &KT840TypeLogic::setAntCh##n##l,                         \
            KT840TypeLogic::antAdr##n##hId, &KT840TypeLogic::antAdr##n##h,                         \
            &KT840TypeLogic::setAntAdr##n##h, KT840TypeLogic::antAdr##n##lId,                      \
            &KT840TypeLogic::antAdr##n##l, &KT840TypeLogic::setAntAdr##n##l                        \
    }
// ports[p] pairs with rows[p]: index 0 of both is port 1.
const PortAttributes ports[4] = {KT_PORT(1), KT_PORT(2), KT_PORT(3), KT_PORT(4)};
#undef KT_PORT

} // namespace

void NbpPortCountImpl::buildSubparts()
{
    ICanvas* page = part();
    // Widgets by identifier. There are 41 slots so that index 40 fits; slot 0 stays null.
    std::array<QWidget*, 41> byK{};
    for (const Control& c : layout())
    {
        QWidget* w = nullptr;
        // Turns the entry's byte text into a QString, one Latin-1 character per byte.
        const QString text =
            QString::fromLatin1(c.text.data(), static_cast<qsizetype>(c.text.size()));
        switch (c.kind)
        {
        case Kind::heading:
        {
            auto* l = control<QLabel>(page, c.k, c.name.c_str(), c.rect);
            PageControls::makeHeading(l, c.text.c_str());
            w = l;
            break;
        }
        case Kind::groupBox:
        {
            auto* g = control<QGroupBox>(page, c.k, c.name.c_str(), c.rect);
            g->setTitle(QString());
            w = g;
            break;
        }
        case Kind::label:
        {
            auto* l = control<QLabel>(page, c.k, c.name.c_str(), c.rect);
            l->setText(text);
            w = l;
            break;
        }
        case Kind::entry:
        {
            auto* e = control<QLineEdit>(page, c.k, c.name.c_str(), c.rect);
            // Entries, spin buttons and check boxes get notifications switched on as soon as they
            // are created.
            IControlNotifier::of(e).enableNotification();
            IEntryLimit::install(e, c.high);
            e->setText(text);
            w = e;
            break;
        }
        case Kind::spin:
        {
            auto* s = control<INumericSpinButton>(page, c.k, c.name.c_str(), c.rect);
            IControlNotifier::of(s).enableNotification();
            s->setLimit(1);
            s->setRange(IRange{c.low, c.high});
            // std::stoi throws on text that is not a number. Every spin entry in layout has "1" or
            // "0".
            s->setValue(std::stoi(c.text));
            w = s;
            break;
        }
        case Kind::check:
        {
            auto* b = control<QCheckBox>(page, c.k, c.name.c_str(), c.rect);
            IControlNotifier::of(b).enableNotification();
            b->setText(text);
            w = b;
            break;
        }
        }
        setColour(w, c.colour);
        // Font 0 keeps the page's font, as for the 16-bit check boxes.
        if (c.font)
            w->setFont(ILooks::arial(c.font, QFont::Normal));
        // Each k in layout is at most 40, so the index stays within byK.
        byK[c.k] = w;
    }
    page->setBackgroundColor(PageControls::pageBackground());

    // These casts rely on each k passed naming a control that layout created with the matching
    // kind.
    auto spin = [&](unsigned long k) { return static_cast<QSpinBox*>(byK[k]); };
    auto entry = [&](unsigned long k) { return static_cast<QLineEdit*>(byK[k]); };
    auto check = [&](unsigned long k) { return static_cast<QCheckBox*>(byK[k]); };
    // Turns member pointers into the getter and setter the bindings expect. get and set are
    // captured by value, so they outlive this call.
    auto bindText = [&](QLineEdit* field, INotificationId id, Text get, SetText set)
    {
        bindings().entryText(
            field, id, [get](KT840TypeLogic& m) { return (m.*get)(); },
            [set](KT840TypeLogic& m, const std::string& v) { (m.*set)(v); });
    };
    // A hex entry bound with card::kByteRange, so its number rule comes from that range's maximum.
    auto bindHex = [&](QLineEdit* field, INotificationId id, Text get, SetText set)
    {
        bindings().entryHex(
            field, id, [get](KT840TypeLogic& m) { return (m.*get)(); },
            [set](KT840TypeLogic& m, const std::string& v) { (m.*set)(v); }, card::kByteRange);
    };
    auto bindInt = [&](QSpinBox* box, INotificationId id, Int get, SetInt set)
    {
        bindings().spinValue(
            box, id, [get](KT840TypeLogic& m) { return (m.*get)(); },
            [set](KT840TypeLogic& m, int32_t v) { (m.*set)(v); });
    };

    // The object bindings in the order of their refresh.
    bindInt(spin(3), KT840TypeLogic::portCountId, &KT840TypeLogic::portCount,
            &KT840TypeLogic::setPortCount);
    // Each loop binds one attribute for all four ports. The refresh therefore runs all titles,
    // then all 16-bit boxes, then high channels, low channels, high addresses and low addresses.
    for (int p = 0; p < 4; ++p)
        bindText(entry(rows[p].title), ports[p].titleId, ports[p].title, ports[p].setTitle);
    for (int p = 0; p < 4; ++p)
    {
        const PortAttributes& a = ports[p];
        // A 16-bit box stores 1 in the model when checked and 0 when not; the model's event sets
        // the check from the getter.
        bindings().checkBox(
            check(rows[p].check), a.twoByteId,
            [get = a.twoByte](KT840TypeLogic& m) { return (m.*get)(); },
            [set = a.setTwoByte](KT840TypeLogic& m, int32_t v) { (m.*set)(v); });
    }
    for (int p = 0; p < 4; ++p)
        bindInt(spin(rows[p].highChannel), ports[p].highChannelId, ports[p].highChannel,
                ports[p].setHighChannel);
    for (int p = 0; p < 4; ++p)
        bindInt(spin(rows[p].lowChannel), ports[p].lowChannelId, ports[p].lowChannel,
                ports[p].setLowChannel);
    for (int p = 0; p < 4; ++p)
        bindHex(entry(rows[p].highAddress), ports[p].highAddressId, ports[p].highAddress,
                ports[p].setHighAddress);
    for (int p = 0; p < 4; ++p)
        bindHex(entry(rows[p].lowAddress), ports[p].lowAddressId, ports[p].lowAddress,
                ports[p].setLowAddress);

    // Each 16-bit check box enables its row's high-byte controls.
    for (const Row& r : rows)
    {
        // Each check box gets two enables bindings, address first and then channel, port by port.
        // Their addresses are kept for connectSubparts.
        highByteEnabling_.push_back(&bindings().enables(check(r.check), entry(r.highAddress)));
        highByteEnabling_.push_back(&bindings().enables(check(r.check), spin(r.highChannel)));
    }
}

void NbpPortCountImpl::connectSubparts()
{
    // enables makes the check box's selected-state connection first. Firing connection 0 therefore
    // copies each box's current check into the enabled state of its high-byte control.
    for (IVBBinding* b : highByteEnabling_)
        b->connection(0).fire();
}
