/*
 * Drives the PIN dialog with simulated keys and clicks, first directly and then through
 * PinDialogPrompter. The prompter takes a callback that plays the user: it receives the dialog,
 * types, closes it and returns its result, and AskPin turns that into a PIN or nothing. The last
 * test follows one PIN from the field through AskPin into a BACDialog, and then searches the
 * memory of its own process for copies left behind.
 */
#include "platform/banking/PinDialog.h"

#include "platform/SecretText.h"
#include "platform/banking/BACDialog.h"
#include "platform/banking/ContactStore.h"
#include "platform/banking/PinPrompter.h"
#include "support/LayoutFit.h"
#include "support/Sanitizers.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace platform::banking;

// Finds the field by its object name, so renaming it in the dialog breaks these tests.
QLineEdit* pinEdit(QDialog& dialog) { return dialog.findChild<QLineEdit*>(QStringLiteral("edtPin")); }

QPushButton* button(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
}

class PinDialogTest : public ::testing::Test {
 protected:
  // The limits are passed as text because contact properties are text; an empty one means no
  // limit. The contact is never committed, and it outlives the store that created it.
  std::shared_ptr<BACContact> contact(const QString& minLength, const QString& maxLength, const QString& onlyNumeric) {
    ContactStore store(std::make_shared<ContactStoreFile>(dir.filePath(QStringLiteral("contacts.xml"))),
                       std::make_shared<NoBankConnection>());
    auto created = store.CreateContact();
    created->SetProperty(QStringLiteral("Contact"), QStringLiteral("Girokonto Müller"));
    created->SetProperty(QStringLiteral("BankName"), QStringLiteral("Commerzbank Köln"));
    created->SetProperty(QStringLiteral("BankCode"), QStringLiteral("37040044"));
    created->SetProperty(QStringLiteral("UserID"), QStringLiteral("mueller01"));
    created->SetProperty(QStringLiteral("MinPinLength"), minLength);
    created->SetProperty(QStringLiteral("MaxPinLength"), maxLength);
    created->SetProperty(QStringLiteral("PinOnlyNumeric"), onlyNumeric);
    return created;
  }

  QTemporaryDir dir;
};

TEST_F(PinDialogTest, ShowsTheContactAndHidesThePin) {
  PinDialog dialog(*contact(QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1")));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("PIN-Eingabe"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("txtContact"))->text(), QStringLiteral("Girokonto Müller"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("txtBank"))->text(), QStringLiteral("Commerzbank Köln (37040044)"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("txtUserID"))->text(), QStringLiteral("mueller01"));
  EXPECT_EQ(pinEdit(dialog)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(button(dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));

  dialog.show();
  QTest::keyClicks(pinEdit(dialog), QStringLiteral("12a34"));
  // The letter is dropped, so "12a34" leaves 1234: four digits where the contact asks for five.
  EXPECT_FALSE(button(dialog, QDialogButtonBox::Ok)->isEnabled()) << "four digits are below the minimum";
  const QString screenshots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(screenshots);
  EXPECT_TRUE(dialog.grab().save(screenshots + QStringLiteral("/PinDialog.png")));
  layoutfit::expectFieldsWholeAtBothSizes(&dialog, QStringLiteral("PinDialog"));
  QTest::keyClicks(pinEdit(dialog), QStringLiteral("5678"));
  // 1234 takes 5 and 6 and is then full, so 7 and 8 are dropped.
  EXPECT_EQ(pinEdit(dialog)->text(), QStringLiteral("123456")) << "digits only, at most six";
  EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(PinDialogTest, ThePrompterGivesTheTypedPinAndEmptiesTheField) {
  struct Case {
    const char* name;
    const char* minLength;
    const char* onlyNumeric;
    const char* typed;
    bool clickOk;
    // Nothing at all means no PIN was given; an empty string is a PIN that was confirmed empty.
    // The second case needs this difference.
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"letters allowed", "0", "0", "ab-12", true, QStringLiteral("ab-12")},
      {"no limits, empty", "", "", "", true, QString()},
      {"cancel", "0", "0", "4711", false, std::nullopt},
      {"too short: OK does nothing", "5", "0", "4711", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Not empty at first, so the check at the end also fails if the callback never ran.
    QString fieldAfterClose = QStringLiteral("not closed");
    PinDialogPrompter prompter([&](QDialog& dialog) {
      QTest::keyClicks(pinEdit(dialog), QString::fromUtf8(c.typed));
      if (c.clickOk) {
        dialog.accept();  // what OK does, also while the button is disabled
        // In the last case 4711 has four characters and the minimum is five: accept leaves the
        // dialog open, reject closes it, and AskPin gives nothing.
        if (dialog.result() != QDialog::Accepted) dialog.reject();  // refused: the user gives up
      } else {
        button(dialog, QDialogButtonBox::Cancel)->click();
      }
      // Read after closing but while the dialog still exists, so it is the closing that must empty
      // the field, on OK and on cancel alike.
      fieldAfterClose = pinEdit(dialog)->text();
      return dialog.result();
    });
    EXPECT_EQ(prompter.AskPin(*contact(QString::fromUtf8(c.minLength), QString(), QString::fromUtf8(c.onlyNumeric))),
              c.expected);
    EXPECT_EQ(fieldAfterClose, QString());
  }
}

// Counts the places in this process's private writable memory (heap, stacks,
// data) that hold the UTF-8 or the UTF-16 form of a text. The text and the
// read buffer lie in an area of their own that is not searched.
class WritableMemorySearch {
 public:
  // The first half holds the UTF-8 form and the second the UTF-16 form, 2048 bytes each, so a text
  // may have at most 1024 characters.
  static constexpr size_t kNeedleRoom = 4096;
  static constexpr size_t kChunk = 1 << 20;

  WritableMemorySearch() {
    // Mapped directly instead of taken from the heap, so that the area can be left out of the
    // search by its address.
    void* area = ::mmap(nullptr, kNeedleRoom + kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    area_ = area == MAP_FAILED ? nullptr : static_cast<char*>(area);
  }
  ~WritableMemorySearch() {
    if (area_) ::munmap(area_, kNeedleRoom + kChunk);
  }
  // A copy would unmap the same area a second time.
  WritableMemorySearch(const WritableMemorySearch&) = delete;
  WritableMemorySearch& operator=(const WritableMemorySearch&) = delete;

  // To be checked before setText, which writes into the area without asking.
  bool usable() const { return area_ != nullptr; }

  // The text, given in ASCII pieces so that it exists whole only in the area.
  void setText(std::initializer_list<const char*> pieces) {
    utf8Size_ = 0;
    for (const char* piece : pieces)
      for (const char* c = piece; *c; ++c) area_[utf8Size_++] = *c;
    char16_t* utf16 = reinterpret_cast<char16_t*>(area_ + kNeedleRoom / 2);
    // One unit per character is correct for ASCII only.
    for (size_t i = 0; i < utf8Size_; ++i) utf16[i] = static_cast<char16_t>(area_[i]);
  }

  int places() const {
    // Reading through this file turns an unreadable address into an error from pread, where
    // following a pointer would crash.
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    // Differs from 0, so a search that could not run does not pass as one that found nothing.
    if (mem < 0) return -1;
    const std::string maps = readMaps();
    const auto areaBegin = reinterpret_cast<std::uintptr_t>(area_);
    const auto areaEnd = areaBegin + kNeedleRoom + kChunk;
    const char* utf16 = area_ + kNeedleRoom / 2;
    const size_t utf16Size = utf8Size_ * 2;
    char* buffer = area_ + kNeedleRoom;
    int found = 0;
    std::istringstream lines(maps);
    std::string line;
    while (std::getline(lines, line)) {
      std::uintptr_t begin = 0, end = 0;
      char perms[5] = {};
      if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &begin, &end, perms) != 3) continue;
      // Tests for overlap and not for equal bounds, because the kernel may list neighbouring
      // mappings as one.
      if (std::string(perms) != "rw-p" || (begin < areaEnd && end > areaBegin)) continue;
      // Chunks overlap by the text's length, so that none is cut in two.
      for (std::uintptr_t at = begin; at < end;) {
        const size_t want = std::min<std::uintptr_t>(kChunk, end - at);
        const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
        if (got <= 0) break;
        found += count(buffer, size_t(got), area_, utf8Size_) + count(buffer, size_t(got), utf16, utf16Size);
        // Must come before the step back: at the end of a mapping, stepping back would land before
        // the end again and read the same bytes forever.
        if (at + std::uintptr_t(got) >= end) break;
        // Steps back by the longer form, which covers both. For 16 characters that is 32 bytes.
        at += std::uintptr_t(got) - utf16Size;
      }
    }
    ::close(mem);
    return found;
  }

 private:
  static std::string readMaps() {
    std::string text;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    char part[4096];
    // Reads until nothing more comes, because files under /proc do not state their size.
    for (ssize_t n; fd >= 0 && (n = ::read(fd, part, sizeof part)) > 0;) text.append(part, size_t(n));
    if (fd >= 0) ::close(fd);
    return text;
  }

  // Uses memmem because memory is full of zero bytes, at which string functions stop. It goes on
  // one byte after the start of a hit, so overlapping hits count too: "aa" is found twice in
  // "aaa".
  static int count(const char* haystack, size_t size, const char* needle, size_t needleSize) {
    int n = 0;
    for (const char* p = haystack; size >= needleSize;) {
      const void* hit = ::memmem(p, size, needle, needleSize);
      if (!hit) break;
      ++n;
      const size_t skip = static_cast<const char*>(hit) - p + 1;
      p += skip;
      size -= skip;
    }
    return n;
  }

  char* area_ = nullptr;
  size_t utf8Size_ = 0;
};

TEST_F(PinDialogTest, NoCopyOfThePinIsLeftInMemoryAfterItsUse) {
  // The sanitizer's shadow memory is terabytes of writable mappings: the
  // search covers the ordinary build.
  if (testsupport::runsUnderAddressSanitizer()) GTEST_SKIP() << "not under AddressSanitizer";
  WritableMemorySearch search;
  ASSERT_TRUE(search.usable());
  search.setText({"4711-", "SECRET-", "q7Zx"});
  const auto contactOfTest = contact(QStringLiteral("0"), QString(), QStringLiteral("0"));
  std::optional<QString> pin;
  {
    // Put together at run time from pieces, so the program's own data does not hold the whole
    // text.
    QString typed = QStringLiteral("4711-") + QStringLiteral("SECRET-") + QStringLiteral("q7Zx");
    PinDialogPrompter prompter([&](QDialog& dialog) {
      dialog.show();
      QTest::keyClicks(pinEdit(dialog), typed);
      QTest::keyClick(pinEdit(dialog), Qt::Key_Backspace);  // a correction leaves room behind the text
      QTest::keyClicks(pinEdit(dialog), QStringLiteral("x"));
      // The callback holds this string by reference, so the test's own copy is wiped here, and
      // later hits come from the code under test.
      platform::WipeSecretText(typed);
      button(dialog, QDialogButtonBox::Ok)->click();
      return dialog.result();
    });
    pin = prompter.AskPin(*contactOfTest);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(pin.has_value());
  // 5, 7 and 4 characters; the deleted x was typed again.
  EXPECT_EQ(pin->size(), 16);
  // While the PIN is held the search finds it: the search works.
  EXPECT_GE(search.places(), 1);
  {
    // The dialog with the bank takes the PIN and wipes it at its end.
    BACDialog dialog(nullptr, std::move(*pin));
  }
  // Moving the text out leaves the optional holding a string, so it is cleared before the search.
  pin.reset();
  // Lets queued events run first, so that nothing they hold is still alive during the search.
  QCoreApplication::processEvents();
  EXPECT_EQ(search.places(), 0);
}

}  // namespace
