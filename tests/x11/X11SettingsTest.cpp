// What the X11 half reads from the server's settings, plain: the scale from Xft.dpi in the
// resource string and from an XSETTINGS daemon's Xft/DPI, the modifiers of an X mask, and the
// pixels packed for screens whose format is not ours.

#include "backends/x11/X11Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Feeds hand-made input to the functions that turn X11 settings into a scale, a modifier set and
// packed pixels, opening no display here. The dpi read from a resource string goes on to
// ScaleForXftDpi, which gives the scale and a warning. TSettingsBlob builds XSETTINGS bytes for
// XSettingsDpiOf, whole, cut short or with a false length. The last test packs the same six
// colours for several screen formats and compares the bytes.
TEST(XftScale, PlausibleResolutionsScaleAndTheRestDrawAtOne)
{
    struct Case {
        const char* resources;
        double dpi;
        float scale;
        const char* warningNames;  // nullptr: no warning
    };
    // The scale is dpi / 96, so 144 gives 1.5. 48 and 480 are still accepted; 47 and 481 fall back
    // to 1 and are named in the warning. A dpi of 0 means that no setting was found, which gives 1
    // without a warning.
    const Case cases[] = {
        {"", 0, 1, nullptr},
        {"Xcursor.size: 24\n", 0, 1, nullptr},
        {"Xft.dpi: 96\n", 96, 1, nullptr},
        {"Xft.dpi:\t144\nXcursor.size: 24\n", 144, 1.5f, nullptr},
        {"Xft.dpi: 192", 192, 2, nullptr},
        {"Xft.dpi: 120.5\n", 120.5, 120.5f / 96, nullptr},
        {"*dpi: 144\nXft.dpi: 192\n*dpi: 120\n", 192, 2, nullptr},  // the full name wins
        {"Xft*dpi: 144\n", 144, 1.5f, nullptr},
        {"Xft.dpis: 144\nXXft.dpi: 144\n", 0, 1, nullptr},
        {"Xft.dpi: 48\n", 48, 0.5f, nullptr},
        {"Xft.dpi: 480\n", 480, 5, nullptr},
        {"Xft.dpi: 481\n", 481, 1, "481"},
        {"Xft.dpi: 47\n", 47, 1, "47"},
        {"Xft.dpi: -96\n", -96, 1, "-96"},
        {"Xft.dpi: lots\n", std::nan(""), 1, "not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resources);
        const double dpi = Fw::XftDpiOf(c.resources);
        // NaN compares unequal even to itself, so this case needs its own check.
        if (std::isnan(c.dpi))
            EXPECT_TRUE(std::isnan(dpi)) << dpi;
        else
            EXPECT_DOUBLE_EQ(dpi, c.dpi);
        // Starts filled, so the cases without a warning prove that ScaleForXftDpi clears the
        // string.
        std::string warning = "left over";
        EXPECT_FLOAT_EQ(Fw::ScaleForXftDpi(dpi, warning), c.scale);
        if (c.warningNames == nullptr)
            EXPECT_EQ(warning, "");
        else
            EXPECT_NE(warning.find(c.warningNames), std::string::npos) << warning;
    }
}

// An XSETTINGS blob as a daemon writes it, in either byte order.
class TSettingsBlob {
public:
    explicit TSettingsBlob(bool msb) : FMsb(msb) {}
    TSettingsBlob& Integer(const std::string& name, std::int32_t value)
    {
        Header(0, name);
        Card32(static_cast<std::uint32_t>(value));
        return *this;
    }
    TSettingsBlob& String(const std::string& name, const std::string& value)
    {
        Header(1, name);
        Card32(static_cast<std::uint32_t>(value.size()));
        Padded(value);
        return *this;
    }
    TSettingsBlob& Colour(const std::string& name)
    {
        Header(2, name);
        // A colour is four 16-bit channels, eight bytes in all; being zero, they read the same in
        // either byte order.
        Card32(0), Card32(0);
        return *this;
    }
    // The 12-byte head is put together last because it holds the count, which is known only once
    // the settings are added.
    [[nodiscard]] std::string Bytes() const
    {
        std::string blob(1, FMsb ? '\1' : '\0');
        blob += std::string(3, '\0');
        blob += Word(7);  // serial
        blob += Word(FCount);
        return blob + FSettings;
    }

private:
    std::string Word(std::uint32_t v) const
    {
        std::string w(4, '\0');
        // Byte i, counted from the least significant, goes to place i or 3 - i: 144 * 1024 is
        // 0x00024000, written 00 40 02 00 or 00 02 40 00.
        for (int i = 0; i < 4; ++i)
            w[FMsb ? 3 - i : i] = static_cast<char>(v >> (8 * i) & 0xff);
        return w;
    }
    void Card32(std::uint32_t v) { FSettings += Word(v); }
    void Padded(const std::string& text)
    {
        FSettings += text;
        // The outer remainder keeps a length that is already a multiple of 4 from gaining four
        // bytes: 7 gets 1, 10 gets 2, 8 gets none.
        FSettings += std::string((4 - text.size() % 4) % 4, '\0');
    }
    // Starts a setting; the caller must append the value right after it. The length written is
    // that of the name without its padding.
    void Header(char type, const std::string& name)
    {
        ++FCount;
        FSettings += type;
        FSettings += '\0';
        const auto length = static_cast<std::uint16_t>(name.size());
        FSettings += FMsb ? std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xff)}
                          : std::string{static_cast<char>(length & 0xff), static_cast<char>(length >> 8)};
        Padded(name);
        Card32(3);  // last change
    }

    bool FMsb;
    std::uint32_t FCount = 0;
    std::string FSettings;
};

TEST(XSettings, XftDpiIsFoundAmongOtherSettingsInEitherByteOrder)
{
    for (const bool msb : {false, true}) {
        SCOPED_TRACE(msb ? "most significant byte first" : "least significant byte first");
        // Xft/DPI stands last, so the reader must step over a string, a colour and an integer to
        // reach it, and every cut below loses part of its value.
        const std::string blob = TSettingsBlob(msb)
                                     .String("Net/ThemeName", "Adwaita")
                                     .Colour("Gtk/Colour")
                                     .Integer("Xft/Antialias", 1)
                                     .Integer("Xft/DPI", 144 * 1024)
                                     .Bytes();
        EXPECT_DOUBLE_EQ(Fw::XSettingsDpiOf(blob), 144);
        // Xft/DPI counts 1024ths of a dot per inch: 98816 / 1024 is 96.5.
        EXPECT_DOUBLE_EQ(Fw::XSettingsDpiOf(TSettingsBlob(msb).Integer("Xft/DPI", 98304 + 512).Bytes()), 96.5);
        EXPECT_EQ(Fw::XSettingsDpiOf(TSettingsBlob(msb).Integer("Xft/Hinting", 1).Bytes()), 0);
        // Cut anywhere, a blob gives nothing, and is read no further than its end.
        for (std::size_t size = 0; size < blob.size(); ++size)
            EXPECT_EQ(Fw::XSettingsDpiOf(blob.substr(0, size)), 0) << size;
    }
    // A string's length that runs past the end is not followed.
    std::string lying = TSettingsBlob(false).String("Net/ThemeName", "Adwaita").Integer("Xft/DPI", 96 * 1024).Bytes();
    // The offset passes the 12-byte head, type and name length (4), the 13-byte name padded to 16
    // and the serial (4), to reach the string's length. Changing its first and last bytes turns 7
    // into 0x7f0000ff.
    lying[12 + 4 + 16 + 4] = '\xff';
    lying[12 + 4 + 16 + 7] = '\x7f';
    EXPECT_EQ(Fw::XSettingsDpiOf(lying), 0);
}

TEST(X11Input, ModifiersOfAnXMask)
{
    EXPECT_EQ(Fw::ShiftFromX(0), 0);
    EXPECT_EQ(Fw::ShiftFromX(1), Fw::ssShift);
    // In an X mask 4 is Control, 8 is Mod1 and 64 is Mod4; the last two count as Alt and Meta.
    EXPECT_EQ(Fw::ShiftFromX(4 | 8), Fw::ssCtrl | Fw::ssAlt);
    EXPECT_EQ(Fw::ShiftFromX(64), Fw::ssMeta);
    EXPECT_EQ(Fw::ShiftFromX(2 | 16 | 256), 0) << "Caps Lock, Num Lock and buttons are no modifiers";
}

TEST(X11Pixels, PackedForScreensOfOtherFormats)
{
    const std::uint32_t src[] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0x00ffffff, 0x00808080, 0x00000000};
    struct Case {
        const char* name;
        std::uint32_t red, green, blue;
        int bits;
        bool msb;
        std::vector<std::uint8_t> bytes;
    };
    // Grey shows how channels are resized: 0x80 becomes 16, 32 and 16 in 5-6-5, the word 0x8410,
    // but 0x202 in ten bits, where a plain shift would give 0x200.
    const Case cases[] = {
        {"16 bits, 5-6-5", 0xf800, 0x07e0, 0x001f, 16, false,
         {0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00, 0xff, 0xff, 0x10, 0x84, 0x00, 0x00}},
        {"16 bits, 5-6-5, most significant byte first", 0xf800, 0x07e0, 0x001f, 16, true,
         {0xf8, 0x00, 0x07, 0xe0, 0x00, 0x1f, 0xff, 0xff, 0x84, 0x10, 0x00, 0x00}},
        {"30 bits, 10-10-10", 0x3ff00000, 0xffc00, 0x3ff, 32, false,
         {0x00, 0x00, 0xf0, 0x3f, 0x00, 0xfc, 0x0f, 0x00, 0xff, 0x03, 0x00, 0x00, 0xff, 0xff, 0xff, 0x3f,
          0x02, 0x0a, 0x28, 0x20, 0x00, 0x00, 0x00, 0x00}},
        {"24 bits as B8G8R8", 0xff, 0xff00, 0xff0000, 32, false,
         {0xff, 0, 0, 0, 0, 0xff, 0, 0, 0, 0, 0xff, 0, 0xff, 0xff, 0xff, 0, 0x80, 0x80, 0x80, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows of three, the second row's pitch wider than its pixels.
        std::vector<std::uint32_t> rows(8, 0xdeadbeef);
        // The fourth word of each row keeps the filler, so a packer that ignored the 16-byte pitch
        // would take it for the second row's first pixel.
        std::copy(src, src + 3, rows.begin());
        std::copy(src + 3, src + 6, rows.begin() + 4);
        // Rounds a row up to whole 32-bit units: three 16-bit pixels take 6 bytes and a stride of
        // 8, three 32-bit ones exactly 12.
        const int stride = (3 * c.bits / 8 + 3) / 4 * 4;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * 2, 0xaa);
        Fw::PackPixels(rows.data(), 16, 3, 2, c.red, c.green, c.blue, c.bits, c.msb, out.data(), stride);
        // Gathers just the pixel bytes of each row, leaving the padding out of the comparison.
        std::vector<std::uint8_t> packed;
        for (int y = 0; y < 2; ++y)
            packed.insert(packed.end(), out.begin() + y * stride, out.begin() + y * stride + 3 * c.bits / 8);
        EXPECT_EQ(packed, c.bytes);
    }
}

} // namespace
