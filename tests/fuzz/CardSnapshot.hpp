// What a decode leaves in the card model, as comparable lines: every
// attribute of KT840TypeLogic and its AdCtrl part (floats by their bits) and
// the entries of the four shown antenna lists.
#pragma once
#include "fuzz/CardFormat.hpp"
#include "fuzz/FuzzCheck.hpp"

#include <model/AdCtrl.hpp>
#include <model/CardImage.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/NameObject.hpp>
#include <text/IStringConv.hpp>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz
{

// One value: the attribute's name, for an entry of a shown list also the
// port and the entry's place (0 elsewhere).
struct Item
{
    const char* name;
    int port;
    int entry;
    std::string value;
    bool operator==(const Item&) const = default;
    std::string where() const
    {
        return port ? "port" + std::to_string(port) + "[" + std::to_string(entry) + "]." + name
                    : std::string(name);
    }
};
// In the order of the attribute tables.
using Snapshot = std::vector<Item>;

inline std::string valueText(int32_t v)
{
    return std::to_string(v);
}
inline std::string valueText(float v)
{
    return IStringConv::d2x(std::bit_cast<uint32_t>(v));
}
inline std::string valueText(const std::string& v)
{
    return "'" + v + "'";
}

inline Snapshot snapshot(const KT840TypeLogic& m)
{
    Snapshot s;
    s.reserve(1024);
#define SNAP_SKIP(kind, name, Name)
#define SNAP_VALUE(kind, name, Name) s.push_back({#name, 0, 0, valueText(m.name())});
#define SNAP_FLAG(kind, name, Name) s.push_back({#name, 0, 0, valueText(m.is##Name())});
#define SNAP_LIST SNAP_SKIP
#define SNAP_ADCTRL SNAP_SKIP
#define SNAP_COUNT SNAP_VALUE
#define SNAP_INT SNAP_VALUE
#define SNAP_FLOAT SNAP_VALUE
#define SNAP_TEXT SNAP_VALUE
#define SNAP_FILE SNAP_VALUE
#define SNAP_LEAD SNAP_FLAG
#define SNAP_FOLLOW SNAP_FLAG
#define SNAP_USED SNAP_FLAG
#define SNAP_READY SNAP_FLAG
#define SNAP(kind, name, Name) SNAP_##kind(kind, name, Name)
    KT840TYPELOGIC_ATTRIBUTES(SNAP)
#undef SNAP
#undef SNAP_SKIP
#undef SNAP_VALUE
#undef SNAP_FLAG
#undef SNAP_LIST
#undef SNAP_ADCTRL
#undef SNAP_COUNT
#undef SNAP_INT
#undef SNAP_FLOAT
#undef SNAP_TEXT
#undef SNAP_FILE
#undef SNAP_LEAD
#undef SNAP_FOLLOW
#undef SNAP_USED
#undef SNAP_READY
    if (const AdCtrl* ad = m.adCtrl())
    {
#define SNAP_AD(kind, name, Name) s.push_back({"ad." #name, 0, 0, valueText(ad->name())});
        ADCTRL_ATTRIBUTES(SNAP_AD)
#undef SNAP_AD
    }
    for (int p = 1; p <= format::kPorts; ++p)
    {
        const AntListPtr list = m.antList(p);
        s.push_back({"entries", p, 0, list ? valueText(int32_t(list->size())) : "none"});
        if (!list)
            continue;
        for (std::size_t i = 0; i < list->size(); ++i)
        {
            const NameObject& e = *(*list)[i];
#define SNAP_NAME(kind, name, Name) s.push_back({#name, p, int(i), valueText(e.name())});
            NAMEOBJECT_ATTRIBUTES(SNAP_NAME)
#undef SNAP_NAME
        }
    }
    return s;
}

// The first difference of two snapshots, "" when equal.
inline std::string difference(const Snapshot& a, const Snapshot& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return a[i].where() + ": " + a[i].value + " then " + b[i].where() + ": " + b[i].value;
    return a.size() == b.size() ? "" : "entry counts differ";
}

// The value of a name; null when absent.
inline std::string* find(Snapshot& s, const std::string& name)
{
    for (Item& i : s)
        if (i.port == 0 && name == i.name)
            return &i.value;
    return nullptr;
}

// The bytes outside both records, which nothing may write.
inline std::string strayBytes(const CardImage& image)
{
    for (std::size_t i = 0; i < format::kImageSize; ++i)
    {
        const bool inRecord =
            i < format::kConfigSize ||
            (i >= format::kNameOffset && i < format::kNameOffset + format::kNameSize);
        if (!inRecord && image.data()[i] != 0)
            return "byte " + std::to_string(i) + " = " + std::to_string(image.data()[i]);
    }
    return "";
}

} // namespace fuzz
