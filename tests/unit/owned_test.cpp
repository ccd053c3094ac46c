#include "platform/owned.h"

#include <gtest/gtest.h>

namespace Pellora::platform {
namespace {

// Counts the finalizations of one object.
struct Watched {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  int finalized = 0;
  Watched() {
    g_object_weak_ref(
        object, [](gpointer data, GObject*) { ++*static_cast<int*>(data); }, &finalized);
  }
};

TEST(Owned, OwnAdoptsTheReferenceAndReleasesItOnce) {
  Watched w;
  {
    Owned<GObject> owner = own(w.object);
    EXPECT_EQ(w.finalized, 0);
    Owned<GObject> moved = std::move(owner);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(w.finalized, 0);
  }
  EXPECT_EQ(w.finalized, 1);
}

TEST(Owned, RetainTakesAReferenceOfItsOwn) {
  Watched w;
  { Owned<GObject> second = retain(w.object); }
  EXPECT_EQ(w.finalized, 0);  // the first reference still holds it
  g_object_unref(w.object);
  EXPECT_EQ(w.finalized, 1);
  EXPECT_EQ(retain<GObject>(nullptr), nullptr);
}

TEST(Owned, OutTakesWhatTheCallReturns) {
  Owned<GError> error = own(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "earlier"));
  Owned<char> contents;
  EXPECT_FALSE(g_file_get_contents("/nonexistent/pellora", out(contents), nullptr, out(error)));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
  EXPECT_EQ(contents, nullptr);
}

TEST(Owned, OutEmptiesTheOwnerWhenTheCallSetsNothing) {
  Owned<GError> error = own(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "earlier"));
  Owned<GKeyFile> file = own(g_key_file_new());
  EXPECT_TRUE(g_key_file_load_from_data(file.get(), "[a]\nb=c\n", -1, G_KEY_FILE_NONE, out(error)));
  EXPECT_EQ(error, nullptr);
  Owned<char> value = own(g_key_file_get_string(file.get(), "a", "b", out(error)));
  EXPECT_STREQ(value.get(), "c");
  EXPECT_EQ(error, nullptr);
}

TEST(Owned, AListReleasesItsItemsOnlyWhenItOwnsThem) {
  Watched a, b;
  { Owned<GList> links = own(g_list_prepend(g_list_prepend(nullptr, a.object), b.object)); }
  EXPECT_EQ(a.finalized + b.finalized, 0);
  { OwnedList<GObject> list(g_list_prepend(g_list_prepend(nullptr, a.object), b.object)); }
  EXPECT_EQ(a.finalized, 1);
  EXPECT_EQ(b.finalized, 1);
}

}  // namespace
}  // namespace Pellora::platform
