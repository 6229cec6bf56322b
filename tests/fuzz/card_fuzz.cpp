// Card bytes of any length, as a card file or a card read from the
// controller would bring them, loaded into the card model and encoded again.
//
// Oracle: a file is taken exactly when it holds 2048 bytes or more whose two
// record CRCs match (checked by the fixtures' bitwise CRC), and a refused one
// changes nothing; an image taken lands in the records and nowhere else;
// every attribute it gives equals its field read at the offsets of the card
// format (CardFormat.hpp, apart from the model's layout), and the words that
// only the card carries (flag word, used axes, drives, calibrated) are
// encoded there from the attributes; the encoder writes nothing outside the
// two records and its fixed words as they are; decode(encode(decode(x)))
// equals decode(x) for every attribute, except the title that the encoder
// fits to two characters; encoding twice gives the same bytes. Each input is
// loaded as it is and then with its CRCs sealed, so the codec sees every
// input whatever its CRCs.
#include "fuzz/CardFormat.hpp"
#include "fuzz/CardSnapshot.hpp"
#include "fuzz/FuzzCheck.hpp"
#include "fuzz/ScratchDir.hpp"

#include "fixtures/SimController.hpp"
#include "fixtures/TempDir.hpp"

#include <model/AdCtrl.hpp>
#include <model/CardImage.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/crc16.hpp>
#include <text/IStringConv.hpp>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using fixtures::SimController;
namespace format = fuzz::format;

// A model as the frame makes it: AdCtrl handed over, a new card, the
// built-in settings (init looks for "Kt840cfg.dll" in an empty folder of its
// own, never where the fuzzer was started). It lives for all inputs; only
// the card changes. The card file is a memory file, opened by the model
// through its /proc name.
struct Model
{
    Model()
    {
        ad.enableNotification();
        model.enableNotification();
        model.setAdCtrl(&ad);
        {
            const fuzz::ScratchDir dir;
            const fixtures::CurrentDir here{dir.path()};
            model.init();
        }
        last = fuzz::snapshot(model);
        FUZZ_CHECK(fd >= 0, "memfd_create");
    }
    ~Model() { ::close(fd); }
    const int fd = ::memfd_create("card", MFD_CLOEXEC);
    const std::string file = "/proc/self/fd/" + std::to_string(fd);
    AdCtrl ad;
    KT840TypeLogic model;
    fuzz::Snapshot last; // the attributes as the last input left them
};

Model& model()
{
    static Model m;
    return m;
}

void writeFile(const Model& m, const uint8_t* data, std::size_t size)
{
    FUZZ_CHECK(::ftruncate(m.fd, 0) == 0, "ftruncate");
    for (std::size_t done = 0; done < size;)
    {
        const ssize_t n = ::pwrite(m.fd, data + done, size - done, off_t(done));
        FUZZ_CHECK(n > 0, "pwrite");
        done += std::size_t(n);
    }
}

uint16_t loadU16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t loadU32(const unsigned char* p)
{
    return uint32_t(loadU16(p)) | uint32_t(loadU16(p + 2)) << 16;
}
// The characters up to the first zero byte, at most `width`.
std::string textAt(const unsigned char* p, std::size_t width)
{
    std::size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

bool crcsMatch(const unsigned char* image)
{
    return SimController::crc(image, format::kConfigCrc) == loadU16(image + format::kConfigCrc) &&
           SimController::crc(image + format::kNameOffset,
                              format::kNameCrc - format::kNameOffset) ==
               loadU16(image + format::kNameCrc);
}

// Makes the CRCs match (with the model's table CRC: this only prepares input).
void seal(CardImage& image)
{
    image.put16(format::kConfigCrc, crc16(0, image.data(), format::kConfigCrc));
    image.put16(format::kNameCrc, crc16(0, image.data() + format::kNameOffset,
                                        format::kNameCrc - format::kNameOffset));
}

// The two records of an image, all else zero.
CardImage recordsOf(const CardImage& image)
{
    CardImage r;
    std::memcpy(r.data(), image.data(), format::kConfigSize);
    std::memcpy(r.data() + format::kNameOffset, image.data() + format::kNameOffset,
                format::kNameSize);
    return r;
}

// ---- The attributes against the card format ---------------------------------

// Two names alike, compared here rather than by the C library, whose
// comparisons libFuzzer records at a cost.
bool same(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// The place of an attribute of the model or its AdCtrl part ("ad.smd1").
std::size_t placeOf(const fuzz::Snapshot& s, const std::string& name)
{
    for (std::size_t k = 0; k < s.size(); ++k)
        if (s[k].port == 0 && same(s[k].name, name.c_str()))
            return k;
    fuzz::fail(__FILE__, __LINE__, "no value", name);
}

const std::string& valueOf(const fuzz::Snapshot& s, const std::string& name)
{
    return s[placeOf(s, name)].value;
}

int64_t numberOf(const fuzz::Snapshot& s, const std::string& name)
{
    return std::stoll(valueOf(s, name));
}

// A text value without its quotes, read as hexadecimal ("0x" allowed); -1
// when it is not one.
int64_t hexOf(const std::string& quoted)
{
    std::string_view t(quoted);
    t = t.substr(1, t.size() - 2);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t.remove_prefix(2);
    if (t.empty() || t.size() > 8)
        return -1;
    int64_t value = 0;
    for (const char c : t)
    {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool fieldMatches(const unsigned char* image, const format::Field& f, const std::string& value)
{
    const unsigned char* p = image + f.offset;
    const auto flag = [&](bool on) { return (std::stoll(value) != 0) == on; };
    switch (f.as)
    {
    case format::As::s16:
        return value == fuzz::valueText(int32_t(int16_t(loadU16(p))));
    case format::As::u8:
        return value == fuzz::valueText(int32_t(p[0]));
    case format::As::hex8:
        return hexOf(value) == p[0];
    case format::As::f32:
    {
        const float want = std::bit_cast<float>(loadU32(p));
        const float got = std::bit_cast<float>(uint32_t(std::stoul(value, nullptr, 16)));
        return got == want || (want != want && got != got); // -0 may stay 0; any NaN
    }
    case format::As::nonZero16:
        return flag(loadU16(p) != 0);
    case format::As::text:
        return value == fuzz::valueText(textAt(p, f.arg));
    case format::As::flagBit:
        return flag((loadU32(p) & f.arg) != 0);
    case format::As::is2:
        return flag(loadU16(p) == 2);
    case format::As::isZero:
        return flag(loadU16(p) == 0);
    }
    return false;
}

// Every attribute decoded from `image` (its shown lists too) equals its
// field read at the format's offsets.
void checkDecoded(const unsigned char* image, const fuzz::Snapshot& s)
{
    // The model lists its attributes in one order: their places are found once.
    static const std::vector<format::Field> fields = format::attributeFields();
    static std::vector<std::size_t> places;
    for (std::size_t k = places.size(); k < fields.size(); ++k)
        places.push_back(placeOf(s, fields[k].attribute));
    for (std::size_t k = 0; k < fields.size(); ++k)
    {
        const format::Field& f = fields[k];
        const std::string& value = s[places[k]].value;
        FUZZ_CHECK(fieldMatches(image, f, value),
                   f.attribute + " = " + value + ", field at " + std::to_string(f.offset));
    }
    for (const fuzz::Item& i : s)
    {
        if (i.port < 1 || i.port > format::kPorts)
            continue;
        const int count = std::clamp<int>(int16_t(loadU16(image + format::antCountOffset(i.port))),
                                          0, format::kSlots);
        const char* name = i.name;
        std::string want;
        if (same(name, "entries"))
            want = fuzz::valueText(int32_t(count));
        else if (i.entry >= count)
            fuzz::fail(__FILE__, __LINE__, "entry beyond the count", i.where());
        else if (same(name, "nr"))
            want = fuzz::valueText(int32_t(i.entry));
        else if (same(name, "shortName"))
            want = fuzz::valueText(textAt(image + format::shortNameOffset(i.port, i.entry), 6));
        else if (same(name, "longName"))
            want = fuzz::valueText(textAt(image + format::longNameOffset(i.port, i.entry), 16));
        else if (same(name, "andMask1") || same(name, "andMask2"))
            want = fuzz::valueText(
                int32_t(image[format::andMaskOffset(i.port, i.entry) + same(name, "andMask2")]));
        else if (same(name, "orMask1") || same(name, "orMask2"))
            want = fuzz::valueText(
                int32_t(image[format::orMaskOffset(i.port, i.entry) + same(name, "orMask2")]));
        else
            continue;
        FUZZ_CHECK(i.value == want, i.where() + " = " + i.value + ", field " + want);
    }
}

// The words that only the card carries, as the format composes them from
// the attributes that were encoded.
void checkCardWords(const CardImage& e, const fuzz::Snapshot& s)
{
    const auto on = [&](const char* name) { return numberOf(s, name) != 0; };
    const unsigned char* r = e.data();
    const bool used[] = {on("axis1Used"), on("axis2Used"), on("axis3Used")};
    FUZZ_CHECK(loadU16(r + format::kAxesUsed) == used[0] + used[1] + used[2], "used axes");

    const int64_t ports = numberOf(s, "portCount");
    uint32_t flags = ports == 1 ? 0x0004 : ports == 2 ? 0x0008 : ports == 3 ? 0x0010 : 0x0020;
    flags |= on("ant2Enabled") ? 0x0400 : 0x0200;
    flags |= used[0] || used[1] || used[2] ? 0x0002 : 0;
    flags |= used[0] ? 0x0040 | (on("axis1AC") ? 0x0800 : 0) | (on("axis1DC") ? 0x1000 : 0) : 0;
    flags |= used[1] ? 0x0080 | (on("axis2AC") ? 0x2000 : 0) | (on("axis2DC") ? 0x4000 : 0) : 0;
    flags |= used[2] ? 0x0100 : 0;
    FUZZ_CHECK(loadU32(r + format::kFlagWord) == flags,
               "flag word " + std::to_string(loadU32(r + format::kFlagWord)) + ", wanted " +
                   std::to_string(flags));

    FUZZ_CHECK(loadU16(r + format::kAxis1Drive) == (on("axis1AC") ? 2 : 1), "axis 1 drive");
    FUZZ_CHECK(loadU16(r + format::kAxis2Drive) == (on("axis2AC") ? 2 : 1), "axis 2 drive");
    FUZZ_CHECK(loadU16(r + format::kI2cLocal) == uint16_t(numberOf(s, "axisI2cLocal")),
               "I2C local word");
    const char* const calibrated[] = {"calRot1Calibrated", "calRot2Calibrated",
                                      "calRot3Calibrated"};
    for (int axis = 0; axis < 3; ++axis)
        FUZZ_CHECK(loadU16(r + format::kCalibrated[axis]) ==
                       uint16_t(numberOf(s, calibrated[axis])),
                   calibrated[axis]);
}

void checkEncoded(const CardImage& e)
{
    FUZZ_CHECK(fuzz::strayBytes(e).empty(), fuzz::strayBytes(e));
    for (const auto& [offset, value] : format::kFixedWords)
        FUZZ_CHECK(loadU16(e.data() + offset) == value, "word " + std::to_string(offset));
    FUZZ_CHECK(loadU16(e.data() + format::kConfigCrc) == 0 &&
                   loadU16(e.data() + format::kNameCrc) == 0,
               "CRC in records");
}

// `first` is decode(x), in the model: encode it, load the sealed result,
// compare.
void roundTrip(Model& m, fuzz::Snapshot first)
{
    m.model.encodeImage();
    const CardImage encoded = m.model.records();
    checkEncoded(encoded);
    checkCardWords(encoded, first);

    CardImage sealed = m.model.sealedImage();
    FUZZ_CHECK(crcsMatch(sealed.data()), "sealed image CRCs");
    writeFile(m, sealed.data(), sealed.size());
    m.model.loadCardFile(m.file);
    FUZZ_CHECK(m.model.records() == recordsOf(sealed), "sealed image not taken");
    m.last = fuzz::snapshot(m.model);
    checkDecoded(sealed.data(), m.last);

    // A title comes back fitted to its two characters.
    for (int p = 1; p <= format::kPorts; ++p)
    {
        const std::string key = "antTitle" + std::to_string(p);
        std::string* title = fuzz::find(first, key);
        FUZZ_CHECK(title != nullptr, key);
        *title = fuzz::valueText(IStringConv::leftJustify(title->substr(1, title->size() - 2), 2));
    }
    const std::string diff = fuzz::difference(first, m.last);
    FUZZ_CHECK(diff.empty(), diff);

    m.model.encodeImage();
    FUZZ_CHECK(m.model.records() == encoded, "second encode differs");
}

// Loads `image` (taken: its CRCs match) and checks what it gives.
void takeAndCheck(Model& m, const CardImage& image)
{
    FUZZ_CHECK(m.model.records() == recordsOf(image), "valid image not taken");
    fuzz::Snapshot decoded = fuzz::snapshot(m.model);
    checkDecoded(image.data(), decoded);
    roundTrip(m, std::move(decoded));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Model& m = model();

    // As it is: taken or refused whole.
    const CardImage before = m.model.records();
    writeFile(m, data, size);
    m.model.loadCardFile(m.file);
    CardImage image;
    std::memcpy(image.data(), data, std::min(size, image.size()));
    if (size >= format::kImageSize && crcsMatch(image.data()))
        takeAndCheck(m, image);
    else
    {
        FUZZ_CHECK(m.model.records() == before, "refused file changed the records");
        FUZZ_CHECK(m.model.errorText() == "Open FAILED can't read " + m.file,
                   "refused file not reported");
        // The report is the one change a refused file makes.
        if (std::string* text = fuzz::find(m.last, "errorText"))
            *text = fuzz::valueText(m.model.errorText());
        const std::string diff = fuzz::difference(m.last, fuzz::snapshot(m.model));
        FUZZ_CHECK(diff.empty(), "refused file changed " + diff);
    }

    // Sealed: the first 2048 bytes (zero-padded) with matching CRCs.
    seal(image);
    writeFile(m, image.data(), image.size());
    m.model.loadCardFile(m.file);
    takeAndCheck(m, image);
    return 0;
}
