/*
 * Feeds short key-file texts to ParseKeyFile and compares the keys, or the fault message, with
 * what is expected. Margins are held as whole hundredths, so the comparisons are exact integer
 * ones, and FormatHundredths is tested for the way back to text. Parsing needs no frame size:
 * whether the margins leave a clip is a second step, CheckKeysFitFrame, run on keys that have
 * already parsed. Messages start with the file name passed in, followed by the line number when
 * one line is at fault.
 */
#include "formats/keys_file.h"

#include <gtest/gtest.h>

namespace {

using formats::KeyLine;

TEST(KeyFile, ParsesFramesAndHundredths)
{
    const std::string text =
        "# frame top bottom left right\n"
        "\n"
        "0 0 0 0 0\n"
        "  100\t30.25 30 40 40.5   # a comment after the values\r\n"
        "250 .5 0.05 7 1024.99\n";
    std::vector<KeyLine> keys;
    std::string error;
    ASSERT_TRUE(formats::ParseKeyFile(text, "zoom.keys", &keys, &error)) << error;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].frame, 100);
    EXPECT_EQ(keys[1].top, 3025);
    EXPECT_EQ(keys[1].bottom, 3000);
    EXPECT_EQ(keys[1].right, 4050);
    EXPECT_EQ(keys[1].line, 4);
    // ".5" is 50 hundredths and "0.05" is 5, so the number of decimals decides the scale, not just
    // the digits.
    EXPECT_EQ(keys[2].top, 50);
    EXPECT_EQ(keys[2].bottom, 5);
    EXPECT_EQ(keys[2].right, 102499);
    EXPECT_EQ(formats::FormatHundredths(102499), "1024.99");
    EXPECT_EQ(formats::FormatHundredths(5), "0.05");
    // In integers -5 / 100 is 0, which loses the sign, so the minus has to be written separately.
    EXPECT_EQ(formats::FormatHundredths(-5), "-0.05");
    EXPECT_EQ(formats::FormatHundredths(-1205), "-12.05");
    // INT64_MIN has no positive counterpart in int64_t; simply negating it would overflow.
    EXPECT_EQ(formats::FormatHundredths(INT64_MIN), "-92233720368547758.08");
}

TEST(KeyFile, FaultsNameTheLine)
{
    struct Case {
        const char *text, *message;
    };
    const Case cases[] = {
        {"0 0 0 0\n1 0 0 0 0\n", "k:1: expected 5 fields (frame top bottom left right), found 4"},
        {"0 0 0 0 0 0\n", "k:1: expected 5 fields"},
        {"0 0 0 0 0\nx 0 0 0 0\n", "k:2: frame 'x' is not a whole number"},
        {"-1 0 0 0 0\n", "k:1: frame '-1' is negative"},
        {"0 0 0 0 0\n1000000 0 0 0 0\n", "k:2: frame '1000000' is beyond the last frame"},
        {"0 abc 0 0 0\n", "k:1: top margin 'abc' is not a number"},
        {"0 0 1e3 0 0\n", "k:1: bottom margin '1e3' is not a number"},
        {"0 0 0 nan 0\n", "k:1: left margin 'nan' is not a finite number"},
        {"0 0 0 0 inf\n", "k:1: right margin 'inf' is not a finite number"},
        {"0 1.234 0 0 0\n", "k:1: top margin '1.234' has more than two decimals"},
        {"0 -2 0 0 0\n", "k:1: top margin '-2' is negative"},
        {"0 5. 0 0 0\n", "k:1: top margin '5.' is not a number"},
        {"0 99999999999999 0 0 0\n", "k:1: top margin '99999999999999' is too large"},
        {"5 0 0 0 0\n5 0 0 0 0\n", "k:2: frame 5 is not after frame 5 on line 1"},
        {"9 0 0 0 0\n# gap\n3 0 0 0 0\n", "k:3: frame 3 is not after frame 9 on line 1"},
        {"0 0 0 0 0\n", "k: 1 keyframe; a clip needs 2 to 10"},
        {"# nothing\n\n", "k: 0 keyframes; a clip needs 2 to 10"},
        {"0 0 0 0 0\n1 -0.01 0 0 0\n", "k:2: top margin '-0.01' is negative"},
        {"0 0 0 0 0\n1 0 -.5 0 0\n", "k:2: bottom margin '-.5' is negative"},
        {"0 0 0 0 0\n1 0 0 -x 0\n", "k:2: left margin '-x' is negative"},
        {"0 0 0 0 0\n-1 0 0 0 0\n", "k:2: frame '-1' is negative"},
        // Control bytes shown, not cutting the message at a NUL.
        {"0 0 0 0 0\n1 0 \x01z\x7f 0 0\n", "k:2: bottom margin '\\x01z\\x7f' is not a number"},
        {"0 0 0 0 0\n1 0 0 0 0 \x1b[2J\n", "k:2: expected 5 fields"},
        {"\xEF\xBB\xBF" "0 0 0 0 0\n1 x 0 0 0\n", "k:2: top margin 'x' is not a number"},
        {"\xEF\xBB" "0 0 0 0 0\n", "k:1: frame '\\xef\\xbb0' is not a whole number"},
        {"0 0 0 0 0\r1 0 0 0\r", "k:2: expected 5 fields"},
        {"0 0 0 0 0\r\r\n\r1 0 0 0\r", "k:4: expected 5 fields"},
        {"0 0 0 0 0\n1 0 0 0 0\n2 0 0 0 0\n3 0 0 0 0\n4 0 0 0 0\n5 0 0 0 0\n6 0 0 0 0\n"
         "7 0 0 0 0\n8 0 0 0 0\n9 0 0 0 0\n10 0 0 0 0\n",
         "k:11: more than 10 keyframes"},
    };
    for (const Case &c : cases) {
        std::vector<KeyLine> keys;
        std::string error;
        EXPECT_FALSE(formats::ParseKeyFile(c.text, "k", &keys, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

TEST(KeyFile, NulInAFieldIsShownEscaped)
{
    // The length is explicit because converting a plain literal would stop at the NUL: 10 bytes
    // for the first line, 12 for the second.
    const std::string text("0 0 0 0 0\n1 0 a\0b 0 0\n", 22);
    std::vector<KeyLine> keys;
    std::string error;
    EXPECT_FALSE(formats::ParseKeyFile(text, "k", &keys, &error));
    EXPECT_EQ(error, "k:2: bottom margin 'a\\x00b' is not a number");
}

// What editors and scripts write: a byte-order mark, CR or CRLF line ends,
// a minus sign before zero. Each reads as the plain file does.
TEST(KeyFile, EditorVariantsReadAsThePlainFile)
{
    std::vector<KeyLine> plain;
    std::string error;
    ASSERT_TRUE(formats::ParseKeyFile("0 0 0 0 0\n\n7 1.5 0 2 0.25\n", "k", &plain, &error)) << error;
    const char *const variants[] = {
        "\xEF\xBB\xBF" "0 0 0 0 0\n\n7 1.5 0 2 0.25\n",
        "0 0 0 0 0\r\r7 1.5 0 2 0.25\r",
        "0 0 0 0 0\r\n\r\n7 1.5 0 2 0.25",
        "-0 -0 -0.0 -0.00 -.0\n\n7 1.5 -00 2 0.25\n",
    };
    for (const char *text : variants) {
        SCOPED_TRACE(text);
        std::vector<KeyLine> keys;
        ASSERT_TRUE(formats::ParseKeyFile(text, "k", &keys, &error)) << error;
        ASSERT_EQ(keys.size(), plain.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].frame, plain[i].frame);
            EXPECT_EQ(keys[i].line, plain[i].line);
            EXPECT_EQ(keys[i].top, plain[i].top);
            EXPECT_EQ(keys[i].bottom, plain[i].bottom);
            EXPECT_EQ(keys[i].left, plain[i].left);
            EXPECT_EQ(keys[i].right, plain[i].right);
        }
    }
}

TEST(KeyFile, MarginsMustLeaveAClip)
{
    std::vector<KeyLine> keys;
    std::string error;
    // In hundredths the frame is 64000 wide and the margins take 31999 + 32000 = 63999; the 0.01
    // left over is enough.
    ASSERT_TRUE(formats::ParseKeyFile("0 0 0 0 0\n10 0 0 319.99 320\n", "k", &keys, &error));
    EXPECT_TRUE(formats::CheckKeysFitFrame(keys, 640, 480, "k", &error));
    // Now the margins take the full 640. The text still parses, and only the check against the
    // frame size refuses it.
    ASSERT_TRUE(formats::ParseKeyFile("0 0 0 0 0\n10 0 0 320 320\n", "k", &keys, &error));
    EXPECT_FALSE(formats::CheckKeysFitFrame(keys, 640, 480, "k", &error));
    EXPECT_NE(error.find("k:2: margins leave no clip inside the 640x480 frame (left + right = 640.00"),
              std::string::npos)
        << error;
    ASSERT_TRUE(formats::ParseKeyFile("0 200 280 0 0\n10 0 0 0 0\n", "k", &keys, &error));
    EXPECT_FALSE(formats::CheckKeysFitFrame(keys, 640, 480, "k", &error));
    EXPECT_NE(error.find("k:1: margins leave no clip"), std::string::npos) << error;
}

}  // namespace
