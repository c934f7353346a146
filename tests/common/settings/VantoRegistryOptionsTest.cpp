#include "common/settings/SettingsTestSupport.h"
#include "common/settings/VantoRegistryOptions.h"

using platform::RegRoot;
using platform::Registry;
using platform::RegValue;

namespace {

const RegRoot kUser = RegRoot::CurrentUser;
const QString kKey = QStringLiteral("Software\\Vanto Software\\Zahlora");

class RegistryStoreTest : public SettingsTest {
 protected:
  void setValue(const QString& key, const QString& name, const RegValue& value) {
    Registry::createKey(kUser, key);
    Registry::setValue(kUser, key, name, value);
  }
  TRegistryOptionsReaderWriter store;
};

TEST_F(RegistryStoreTest, ValuesAreStoredInTheirRegistryForms) {
  store.OpenSection(QStringLiteral("Design"), true);
  store.WriteBool(QStringLiteral("Show"), true);
  store.WriteInteger(QStringLiteral("Size"), -160);
  store.WriteInt64(QStringLiteral("Big"), 1LL << 40);
  store.WriteFloat(QStringLiteral("Factor"), true, 0.25);
  store.WriteClassName(QStringLiteral("TDesignOptions"));
  const QString design = kKey + QStringLiteral("\\Design");
  EXPECT_EQ(Registry::readString(kUser, design, QStringLiteral("Show")), QStringLiteral("1"));
  EXPECT_EQ(Registry::readString(kUser, design, QStringLiteral("Size")), QStringLiteral("-160"));
  EXPECT_EQ(Registry::readString(kUser, design, QStringLiteral("Big")), QStringLiteral("1099511627776"));
  EXPECT_EQ(Registry::readBinary(kUser, design, QStringLiteral("Factor"))->size(), 8);
  EXPECT_EQ(Registry::readString(kUser, design, QStringLiteral("ClassName")), QStringLiteral("TDesignOptions"));
  EXPECT_EQ(store.ReadFloat(QStringLiteral("Factor"), false, 0), 0.25);
  store.CloseSection();
  EXPECT_EQ(store.ReadClassName(), QStringLiteral("noClassname"));
}

TEST_F(RegistryStoreTest, ValuesOfAnotherTypeOrNoNumberReadAsTheDefault) {
  setValue(kKey, QStringLiteral("Dword"), RegValue::dword(5));
  setValue(kKey, QStringLiteral("Text"), RegValue::string(QStringLiteral("abc")));
  EXPECT_EQ(store.ReadInteger(QStringLiteral("Dword"), 7), 7);
  EXPECT_EQ(store.ReadFloat(QStringLiteral("Text"), false, 1.5), 1.5);
  EXPECT_TRUE(store.ReadBool(QStringLiteral("Text"), true));
  EXPECT_TRUE(events().isEmpty()) << "another type is no conversion error";

  EXPECT_EQ(store.ReadInt64(QStringLiteral("Text"), 9), 9);
  ASSERT_EQ(events().size(), 1);
  EXPECT_EQ(events()[0].text, QStringLiteral("Error while reading settings form registry.\r\n'abc' is not a valid "
                                             "integer value\r\nProperty name: Text"));
}

TEST_F(RegistryStoreTest, AKeyOnlyUnderWow6432NodeIsUsedThere) {
  const QString redirected = QStringLiteral("Software\\Wow6432Node\\Vanto Software\\Zahlora");
  setValue(redirected, QStringLiteral("LastAccount"), RegValue::string(QStringLiteral("4")));
  EXPECT_EQ(store.ReadInteger(QStringLiteral("LastAccount"), 0), 4);
  EXPECT_EQ(store.RegPath(), redirected);

  TRegistryOptionsReaderWriter other;
  other.SetRegPath(QStringLiteral("Software\\Vanto Software\\Other"));
  other.WriteInteger(QStringLiteral("X"), 1);
  EXPECT_TRUE(Registry::keyExists(kUser, QStringLiteral("Software\\Vanto Software\\Other")));
}

TEST_F(RegistryStoreTest, RefusedSectionNamesAndPaths) {
  try {
    store.OpenSection(QStringLiteral("a\\b"), true);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidParmeterException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("The parameter pSectionName may not include a back slash \"\\\". Passed "
                                          "value: a\\b"));
  }
  store.SetRegPath(QString());
  EXPECT_THROW(store.ReadString(QStringLiteral("X"), QString()), EVantoException);
  // Another computer's registry cannot be reached.
  store.SetRegPath(kKey);
  store.SetRemoteComputer(QStringLiteral("//server"));
  EXPECT_TRUE(store.RemoteComputer().isEmpty());
  EXPECT_FALSE(store.IsRemote());
}

TEST_F(RegistryStoreTest, ListsAreValuesOfTheirKey) {
  store.OpenSection(QStringLiteral("Files"), true);
  store.WriteStrings({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
  QStringList list;
  store.ReadStrings(list);
  EXPECT_EQ(list, (QStringList{QStringLiteral("b"), QStringLiteral("a")})) << "a name is held once";
  store.WriteStrings({});
  store.CloseSection();
  EXPECT_FALSE(Registry::keyExists(kUser, kKey + QStringLiteral("\\Files")));

  SaveList({}, store, QStringLiteral("Colors"));
  EXPECT_FALSE(Registry::keyExists(kUser, kKey + QStringLiteral("\\Colors")));
  SaveList({1, 2}, store, QStringLiteral("Colors"));
  EXPECT_EQ(Registry::readString(kUser, kKey + QStringLiteral("\\Colors"), QStringLiteral("Item1")),
            QStringLiteral("2"));
  QList<int> colors{9};
  LoadList(colors, store, QStringLiteral("Colors"));
  EXPECT_EQ(colors, QList<int>{9}) << "the entries are values, not sections";

  // Lists of older versions lie beside the section.
  setValue(kKey + QStringLiteral("\\TTntStringList"), QStringLiteral("old entry"), RegValue::string(QString()));
  QStringList old;
  LoadStrings(old, store, QStringLiteral("Recent"));
  EXPECT_EQ(old, QStringList{QStringLiteral("old entry")});
}

}  // namespace
