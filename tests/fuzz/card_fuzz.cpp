// Card bytes of any length, as a card file or a card read from the
// controller would bring them, loaded into the card model and encoded again.
//
// Oracle: a file is taken exactly when it holds 2048 bytes or more whose two
// record CRCs match (checked by the fixtures' bitwise CRC), and a refused one
// changes nothing; an image taken lands in the records and nowhere else; the
// encoder writes nothing outside the two records and its fixed words as they
// are; decode(encode(decode(x))) equals decode(x) for every attribute, except
// the title that the encoder fits to two characters; encoding twice gives the
// same bytes. Each input is loaded as it is and then with its CRCs sealed, so
// the codec sees every input whatever its CRCs.
#include "fuzz/CardSnapshot.hpp"
#include "fuzz/FuzzCheck.hpp"

#include "fixtures/SimController.hpp"

#include <model/AdCtrl.hpp>
#include <model/CardImage.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/crc16.hpp>
#include <text/IStringConv.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

using fixtures::SimController;

// A model as the frame makes it: AdCtrl handed over, a new card. It lives
// for all inputs; only the card changes. The card file is a memory file,
// opened by the model through its /proc name.
struct Model
{
    Model()
    {
        ad.enableNotification();
        model.enableNotification();
        model.setAdCtrl(&ad);
        model.init();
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

bool crcsMatch(const unsigned char* image)
{
    return SimController::crc(image, card::kCfgCrcSpan) == loadU16(image + card::kCfgCrc) &&
           SimController::crc(image + card::kNameOffset, card::kNameCrcSpan) ==
               loadU16(image + card::kNameCrc);
}

// Makes the CRCs match (with the model's table CRC: this only prepares input).
void seal(CardImage& image)
{
    image.put16(card::kCfgCrc, crc16(0, image.data(), card::kCfgCrcSpan));
    image.put16(card::kNameCrc, crc16(0, image.data() + card::kNameOffset, card::kNameCrcSpan));
}

// The two records of an image, all else zero.
CardImage recordsOf(const CardImage& image)
{
    CardImage r;
    std::memcpy(r.data(), image.data(), card::kConfigSize);
    std::memcpy(r.data() + card::kNameOffset, image.data() + card::kNameOffset, card::kNameSize);
    return r;
}

void checkEncoded(const CardImage& e)
{
    FUZZ_CHECK(fuzz::strayBytes(e).empty(), fuzz::strayBytes(e));
    const std::pair<std::size_t, uint16_t> fixed[] = {
        {card::kCfgLength, 499},      {card::kNameLength, 1163},  {card::kCfgI2cPutTries, 3},
        {card::kCfgI2cFailDelay, 10}, {card::kCfgPollSleep, 400}, {card::kCfgPollWork, 200},
        {card::kCfgConstant, 1},      {card::kNameConstant, 1}};
    for (const auto& [offset, value] : fixed)
        FUZZ_CHECK(e.getU16(offset) == value, "word " + std::to_string(offset));
    FUZZ_CHECK(e.getU16(card::kCfgCrc) == 0 && e.getU16(card::kNameCrc) == 0, "CRC in records");
}

// decode(x) is in the model: encode it, load the sealed result, compare.
void roundTrip(Model& m)
{
    fuzz::Snapshot first = fuzz::snapshot(m.model);
    m.model.encodeImage();
    const CardImage encoded = m.model.records();
    checkEncoded(encoded);

    CardImage sealed = m.model.sealedImage();
    FUZZ_CHECK(crcsMatch(sealed.data()), "sealed image CRCs");
    writeFile(m, sealed.data(), sealed.size());
    m.model.loadCardFile(m.file);
    FUZZ_CHECK(m.model.records() == recordsOf(sealed), "sealed image not taken");

    // A title comes back fitted to its two characters.
    for (int p = 1; p <= card::kPortCount; ++p)
    {
        const std::string key = "antTitle" + std::to_string(p);
        std::string* title = fuzz::find(first, key);
        FUZZ_CHECK(title != nullptr, key);
        *title = fuzz::valueText(IStringConv::leftJustify(title->substr(1, title->size() - 2), 2));
    }
    m.last = fuzz::snapshot(m.model);
    const std::string diff = fuzz::difference(first, m.last);
    FUZZ_CHECK(diff.empty(), diff);

    m.model.encodeImage();
    FUZZ_CHECK(m.model.records() == encoded, "second encode differs");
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
    if (size >= card::kImageSize && crcsMatch(image.data()))
    {
        FUZZ_CHECK(m.model.records() == recordsOf(image), "valid image not taken");
        roundTrip(m);
    }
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
    FUZZ_CHECK(m.model.records() == recordsOf(image), "sealed input not taken");
    roundTrip(m);
    return 0;
}
