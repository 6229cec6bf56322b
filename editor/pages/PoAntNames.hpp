#pragma once

#include <pages/ModelPage.hpp>

#include <gui/IRange.hpp>
#include <model/AntList.hpp>
#include <parts/INotificationId.hpp>

#include <QRect>

#include <memory>

class NameObject;
class PoAntNamesImpl;

// The antennas of one control port: the antenna count in a spin button, the
// port's shown list in a container (names edited in place), the selected
// antenna's names in two entry fields and two buttons that open the mask
// editor for the low and the high byte. Every edit lands at once in the
// list's entries; the part knows nothing of the card model. The entry edited
// is the object of its page frame.
class PoAntNames : public ModelPage<NameObject>
{
    Q_OBJECT
public:
    static constexpr INotificationId nSBAntCountValueId = "PoAntNames::nSBAntCountValueId";
    static constexpr INotificationId pBBitsHEnabledId = "PoAntNames::pBBitsHEnabledId";
    static constexpr INotificationId vBCCAntNamesItemsId = "PoAntNames::vBCCAntNamesItemsId";
    static constexpr INotificationId nameObjectId = "PoAntNames::nameObjectId";
    static constexpr INotificationId pBUpdateButtonClickEventId =
        "PoAntNames::pBUpdateButtonClickEventId";

    PoAntNames(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
               const ICanvas::Style& style = ICanvas::defaultStyle());
    ~PoAntNames() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 750, 180); }

    // Signals IVBMiscellaneousIds::readyId.
    PoAntNames& initializePart();

    // The spin button's value, limit (characters that can be typed) and range.
    long getNSBAntCountValue() const;
    PoAntNames& setNSBAntCountValue(long value);
    unsigned long getNSBAntCountLimit() const;
    PoAntNames& setNSBAntCountLimit(unsigned long limit);
    IRange getNSBAntCountRange() const;
    PoAntNames& setNSBAntCountRange(const IRange& range, int pad = 0);

    // Whether "High byte..." is enabled.
    int getPBBitsHEnabled() const;
    PoAntNames& setPBBitsHEnabled(int enabled);

    // The list the container shows.
    AntListPtr getVBCCAntNamesItems() const;
    PoAntNames& setVBCCAntNamesItems(AntListPtr list);

    // The entry being edited, null when none.
    NameObject* getNameObject() const;
    PoAntNames& setNameObject(NameObject* entry);

    PoAntNamesImpl& impl() const;
};
