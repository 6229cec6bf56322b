/*
 * Reads processor identification through the CPUID instruction, and a file system id for the root
 * directory. CpuId reads leaves 0 to 3 once, at construction, through a replaceable reader and
 * decodes the stored registers on demand; on other processors the default reader returns zeros.
 */
#include <plinth/misc_id.hpp>

#include <cstdio>
#include <cstring>
#include <sys/statvfs.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace
{
IString hex8(uint32_t v)
{
    char out[9];
    std::snprintf(out, sizeof out, "%08X", v);
    return IString(out);
}
} // namespace

CPUID_RES CpuId::readLeaf(uint32_t leaf)
{
    CPUID_RES r{0, 0, 0, 0};
#if defined(__i386__) || defined(__x86_64__)
    __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
#endif
    return r;
}

CpuId::CpuId() : CpuId(Reader(&CpuId::readLeaf)) {}

CpuId::CpuId(const Reader& reader) : res_{}, count_(1)
{
    read(reader);
}

void CpuId::read(const Reader& reader)
{
    res_[0] = reader(0);
    const uint32_t max = res_[0].eax;
    // EAX of leaf 0 gives the highest leaf, and at most leaves 0 to 3 are read, so a maximum of 1
    // gives count_ 2.
    count_ = max >= 3 ? 4 : int32_t(max) + 1;
    for (int leaf = 1; leaf < count_; ++leaf)
        res_[leaf] = reader(uint32_t(leaf));
}

int CpuId::maxLevel() const
{
    return int(res_[0].eax);
}

IString CpuId::vendorId() const
{
    char id[13];
    const uint32_t parts[3] = {res_[0].ebx, res_[0].edx, res_[0].ecx};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            id[i * 4 + b] = char((parts[i] >> (8 * b)) & 0xFF);
    id[12] = 0;
    return IString(IBuffer0(id, 13));
}

int CpuId::stepping() const
{
    // EAX of leaf 1 holds the stepping in bits 0-3, the model in 4-7, the family in 8-11 and the
    // type in 12-13.
    return int(res_[1].eax & 0xF);
}

int CpuId::model() const
{
    return int((res_[1].eax >> 4) & 0xF);
}

int CpuId::family() const
{
    return int((res_[1].eax >> 8) & 0xF);
}

int CpuId::type() const
{
    return int((res_[1].eax >> 12) & 0x3);
}

int CpuId::feature() const
{
    return int(res_[1].edx);
}

bool CpuId::featurePsn() const
{
    return (res_[1].edx >> 18) & 1;
}

IString CpuId::familyModel() const
{
    return hex8(res_[1].eax);
}

IString CpuId::serialNr() const
{
    if (count_ < 4)
        return IString("");
    return hex8(res_[3].edx) + hex8(res_[3].ecx);
}

HardDiskId::HardDiskId() : serial_(0)
{
    struct statvfs fs
    {
    };
    if (statvfs("/", &fs) == 0)
        serial_ = uint32_t(fs.f_fsid & 0xFFFFFFFFu);
}

IString HardDiskId::serialNr() const
{
    return IString("");
}
