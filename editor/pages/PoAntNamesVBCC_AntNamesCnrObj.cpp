/*
 * Holds a row snapshot of one NameObject's texts. refreshFromObject copies from the entry, and
 * updateToObject writes all six texts back, one setter at a time in a fixed order.
 */
#include <pages/PoAntNamesVBCC_AntNamesCnrObj.hpp>

#include <model/NameObject.hpp>

PoAntNamesVBCC_AntNamesCnrObj::PoAntNamesVBCC_AntNamesCnrObj(NameObject& entry) : entry_(&entry)
{
    refreshFromObject();
}

PoAntNamesVBCC_AntNamesCnrObj::~PoAntNamesVBCC_AntNamesCnrObj() = default;

void PoAntNamesVBCC_AntNamesCnrObj::refreshFromObject(NameObject& entry)
{
    // Compares addresses, so the same entry only gets its texts copied again.
    if (&entry != entry_)
        entry_ = &entry;
    refreshFromObject();
}

void PoAntNamesVBCC_AntNamesCnrObj::refreshFromObject()
{
    // text_ is always reset to the fixed objectText, never taken from the entry.
    text_ = objectText;
    orMask1Text_ = entry_->orMask1Text();
    orMask2Text_ = entry_->orMask2Text();
    longName_ = entry_->longName();
    andMask1Text_ = entry_->andMask1Text();
    shortName_ = entry_->shortName();
    andMask2Text_ = entry_->andMask2Text();
}

void PoAntNamesVBCC_AntNamesCnrObj::updateToObject()
{
    // Copies first: each setter may refresh this row from the entry.
    const PoAntNamesVBCC_AntNamesCnrObj row = *this;
    entry_->setOrMask1Text(row.orMask1Text_);
    entry_->setOrMask2Text(row.orMask2Text_);
    entry_->setLongName(row.longName_);
    entry_->setAndMask1Text(row.andMask1Text_);
    entry_->setShortName(row.shortName_);
    entry_->setAndMask2Text(row.andMask2Text_);
}
