// The picture address of a picture link and the file name of a saved picture.
#include "reader/pure/image_name.h"

#include <gtest/gtest.h>

using namespace Pellora;

namespace {

struct Case {
  const char* input;
  const char* expected;
};

TEST(PictureAddress, FourCharactersAfterTheFirstSrcDecodedOnce) {
  const Case cases[] = {
      {"http://f/"
       "read.php?action=image&url=http%3A%2F%2Ff%2Fread.php%3Ftid%3D1&src=http%3A%2F%2Ff%2Fpics%"
       "2Fa.png",
       "http://f/pics/a.png"},
      // "src" earlier than the picture's own "src=": the text starts behind that one.
      {"http://f/srcdir/read.php?action=image&url=x&src=http%3A%2F%2Ff%2Fa.png",
       "ir/read.php?action=image&url=x&src=http://f/a.png"},
      {"http://f/read.php?action=image&url=x&srcset=1&src=a.png", "et=1&src=a.png"},
      // Whatever follows the encoded address stays in it.
      {"http://f/read.php?action=image&url=x&src=http%3A%2F%2Ff%2Fa.png&w=200&h=100",
       "http://f/a.png&w=200&h=100"},
      // Multi-byte characters, and escapes that were themselves escaped are decoded once only.
      {"http://f/read.php?action=image&url=x&src=http%3A%2F%2Ff%2Fpics%2F%E5%9B%BE%E7%89%87.png",
       "http://f/pics/图片.png"},
      {"http://f/read.php?action=image&url=x&src=http%3A%2F%2Ff%2Fpics%2F%25E5%259B%25BE.png",
       "http://f/pics/%E5%9B%BE.png"},
      // A "%" without two hex digits stays; "+" stays "+".
      {"http://f/read.php?action=image&src=a%zz%4+b.png", "a%zz%4+b.png"},
      {"http://f/read.php?action=image&src=%", "%"},
      // No picture text: no "src", "src" as the last characters, nothing behind "src=".
      {"http://f/read.php?action=image&url=x", ""},
      {"http://f/read.php?action=image&src", ""},
      {"http://f/read.php?action=image&src=", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pictureAddressOf(c.input), c.expected) << c.input;
}

TEST(PictureExtension, FromTheLastDotOfTheLastSegment) {
  const Case cases[] = {
      {"http://f/pics/a.png", ".png"},
      {"http://f/pics/photo.JPG", ".JPG"},
      {"http://f/pics/archive.tar.gz", ".gz"},
      {"http://f/pics/图片.png", ".png"},
      {"http://f/pics/a.png?x=1", ".png?x=1"},  // a query stays in it
      {"http://f/pics/a.png?x=1/2", ""},        // ... unless a separator follows
      {"http://f/pics.d/picture", ""},          // no dot in the last segment
      {"http://f/pics/a.", ""},                 // the dot is the last character
      {"http://f.example.com", ".com"},         // no path: the host's last part
      {"http://f/a\\b.gif", ".gif"},
      {"http://f/a.b\\c", ""},
      {"http://f/x.y:8080", ""},
      {"c.webp", ".webp"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pictureExtension(c.input), c.expected) << c.input;
}

TEST(PictureFileName, SecondsThenExtension) {
  EXPECT_EQ(pictureFileName(1481234567, "http://f/pics/a.png"), "1481234567.png");
  EXPECT_EQ(pictureFileName(1481234567, "http://f/pics/a"), "1481234567");
}

}  // namespace
