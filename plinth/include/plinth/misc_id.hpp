// Identification of the machine: the processor's identification leaves 0 to 3
// and the volume serial number of the system drive.
#pragma once
#include <plinth/istring.hpp>

#include <cstdint>
#include <functional>

struct CPUID_RES
{
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
};

class CpuId
{
public:
    using Reader = std::function<CPUID_RES(uint32_t leaf)>;

    // Reads the machine's processor (all zero where there is no cpuid).
    CpuId();
    // Reads the leaves through the given reader, by the same rule.
    explicit CpuId(const Reader& reader);

    int maxLevel() const;
    int levels() const { return count_; }
    const CPUID_RES& leaf(int n) const { return res_[n]; }
    IString vendorId() const;
    int stepping() const;
    int model() const;
    int family() const;
    int type() const;
    int feature() const;
    bool featurePsn() const;
    IString familyModel() const;
    IString serialNr() const;

    static CPUID_RES readLeaf(uint32_t leaf);

private:
    void read(const Reader& reader);

    CPUID_RES res_[4];
    int32_t count_;
};

class HardDiskId
{
public:
    // Keeps the serial number of the root file system's volume.
    HardDiskId();

    uint32_t volumeSerialNumber() const { return serial_; }
    IString serialNr() const; // always an empty text

private:
    uint32_t serial_;
};
