#pragma once

#include <parts/INotificationId.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CrdKT840Impl;
class IStandardNotifier;

// The card values of CrdKT840 in the order of their accessors:
// X(kind, name, Name). Kinds:
//   INT    int32_t name() / setName(int32_t)
//   FLAG   int32_t isName() / enableName(int32_t)
//   FLOAT  float name() / setName(float), compared by IEEE equality
// clang-format off
#define CRDKT840_ATTRIBUTES(X)      \
    X(INT, pola_0, Pola_0)          \
    X(INT, azim_0, Azim_0)          \
    X(INT, azim_360, Azim_360)      \
    X(FLAG, azim_calib, Azim_calib) \
    X(FLOAT, azim_park, Azim_park)  \
    X(INT, pola_360, Pola_360)      \
    X(FLAG, pola_calib, Pola_calib) \
    X(FLOAT, pola_park, Pola_park)  \
    X(INT, ant_count0, Ant_count0)  \
    X(INT, ant_count1, Ant_count1)  \
    X(INT, irx_count0, Irx_count0)  \
    X(INT, irx_count1, Irx_count1)
// clang-format on

// A card part that no other part uses: a few notifying values and a load and
// save that do nothing. It signals through the notifier of its
// implementation object.
class CrdKT840
{
public:
#define CRDKT840_ID(kind, name, Name)                                                              \
    static constexpr INotificationId name##Id = "CrdKT840::" #name;
    CRDKT840_ATTRIBUTES(CRDKT840_ID)
#undef CRDKT840_ID

#define CRDKT840_COUNT(kind, name, Name) +1
    static constexpr std::size_t attributeCount = 0 CRDKT840_ATTRIBUTES(CRDKT840_COUNT);
#undef CRDKT840_COUNT

#define CRDKT840_LIST_ID(kind, name, Name) name##Id,
    static constexpr std::array<INotificationId, attributeCount> ids = {
        CRDKT840_ATTRIBUTES(CRDKT840_LIST_ID)};
#undef CRDKT840_LIST_ID

    // Every value 0.
    CrdKT840();
    virtual ~CrdKT840();

    virtual IStandardNotifier& notifier();
    // Signals IVBMiscellaneousIds::readyId through notifier().
    CrdKT840& initializePart();

#define CRDKT840_DECLARE_INT(name, Name)                                                           \
    virtual int32_t name() const;                                                                  \
    virtual CrdKT840& set##Name(int32_t value);
#define CRDKT840_DECLARE_FLAG(name, Name)                                                          \
    virtual int32_t is##Name() const;                                                              \
    virtual CrdKT840& enable##Name(int32_t value);
#define CRDKT840_DECLARE_FLOAT(name, Name)                                                         \
    virtual float name() const;                                                                    \
    virtual CrdKT840& set##Name(float value);
#define CRDKT840_DECLARE(kind, name, Name) CRDKT840_DECLARE_##kind(name, Name)
    CRDKT840_ATTRIBUTES(CRDKT840_DECLARE)
#undef CRDKT840_DECLARE
#undef CRDKT840_DECLARE_INT
#undef CRDKT840_DECLARE_FLAG
#undef CRDKT840_DECLARE_FLOAT

    // Touch no file and no value; answer 0.
    virtual int load(const std::string& fileName);
    virtual int save(const std::string& fileName);

private:
    template <class V> CrdKT840& change(V& field, V value, INotificationId id);

    std::unique_ptr<CrdKT840Impl> impl_;
#define CRDKT840_FIELD_INT(name) int32_t name##_ = 0;
#define CRDKT840_FIELD_FLAG(name) int32_t name##_ = 0;
#define CRDKT840_FIELD_FLOAT(name) float name##_ = 0.0f;
#define CRDKT840_FIELD(kind, name, Name) CRDKT840_FIELD_##kind(name)
    CRDKT840_ATTRIBUTES(CRDKT840_FIELD)
#undef CRDKT840_FIELD
#undef CRDKT840_FIELD_INT
#undef CRDKT840_FIELD_FLAG
#undef CRDKT840_FIELD_FLOAT
};
