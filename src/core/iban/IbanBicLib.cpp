/*
 * Builds, checks and splits IBANs and checks the form of BICs, bank codes and account numbers.
 * GenerateIBAN gets its check digits through IbanToDigits and IbanModulo97, while IsIBANValid does
 * the same arithmetic in one pass over a fixed buffer, so a change to one calculation has to be
 * matched in the other. SplitIBAN cuts at fixed positions and relies on IsIBANValid having passed
 * first. The country table gives IsIBANValid its lengths and FindIbanBicData its rows;
 * GenerateIBAN does not consult it.
 */
#include "core/iban/IbanBicLib.h"

#include "common/support/VantoStringUtils.h"
#include "common/support/VantoUtils.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

// The length 0 in the last row makes IsIBANValid refuse every IBAN that starts with US, while a
// country without a row passes with any length from 5 to 34. Searches stop at the first matching
// code, so codes must stay unique. The count 45 stands in the header too; with fewer rows than
// that the array would end in empty ones.
const std::array<TIbanBicData, 45> IbanBicCountries = {{
    {u"Andorra"_s, u"AD"_s, 24, u"AD"_s, u"EUR"_s, u"Euro"_s},
    {u"Belgien"_s, u"BE"_s, 16, u"BE"_s, u"EUR"_s, u"Euro"_s},
    {u"Bosnien und Herzegowina"_s, u"BA"_s, 20, u"BA"_s, u"BAM"_s, u"Konvertible Mark"_s},
    {u"Bulgarien"_s, u"BG"_s, 22, u"BG"_s, u"BGN"_s, u"Bulgarische Lew"_s},
    {u"Dänemark"_s, u"DK"_s, 18, u"DK"_s, u"DKK"_s, u"Dänische Krone"_s},
    {u"Deutschland"_s, u"DE"_s, 22, u"DE"_s, u"EUR"_s, u"Euro"_s},
    {u"Estland"_s, u"EE"_s, 20, u"EE"_s, u"EEK"_s, u"Estische Krone"_s},
    {u"Färöer"_s, u"FO"_s, 18, u"FO"_s, u"DKK"_s, u"Dänische Krone"_s},
    {u"Finnland"_s, u"FI"_s, 18, u"FI"_s, u"EUR"_s, u"Euro"_s},
    {u"Frankreich"_s, u"FR"_s, 27, u"FR"_s, u"EUR"_s, u"Euro"_s},
    {u"Gibraltar"_s, u"GI"_s, 23, u"GI"_s, u"GIP"_s, u"Gibraltar-Pfund"_s},
    {u"Griechenland"_s, u"GR"_s, 27, u"GR"_s, u"EUR"_s, u"Euro"_s},
    {u"Grönland"_s, u"GL"_s, 18, u"GL"_s, u"DKK"_s, u"Dänische Krone"_s},
    {u"Irland"_s, u"IE"_s, 22, u"IE"_s, u"EUR"_s, u"Euro"_s},
    {u"Island"_s, u"IS"_s, 26, u"IS"_s, u"ISK"_s, u"Isländische Krone"_s},
    {u"Israel"_s, u"IL"_s, 23, u"IL"_s, u"ILS"_s, u"Schekel"_s},
    {u"Italien"_s, u"IT"_s, 27, u"IT"_s, u"EUR"_s, u"Euro"_s},
    {u"Kroatien"_s, u"HR"_s, 21, u"HR"_s, u"HRK"_s, u"Kuna"_s},
    {u"Lettland"_s, u"LV"_s, 21, u"LV"_s, u"LVL"_s, u"Lats"_s},
    {u"Liechtenstein"_s, u"LI"_s, 21, u"LI"_s, u"CHF"_s, u"Schweizer Franken"_s},
    {u"Litauen"_s, u"LT"_s, 20, u"LT"_s, u"LTL"_s, u"Litas"_s},
    {u"Luxemburg"_s, u"LU"_s, 20, u"LU"_s, u"EUR"_s, u"Euro"_s},
    {u"Malta"_s, u"MT"_s, 31, u"MT"_s, u"EUR"_s, u"Euro"_s},
    {u"Marokko"_s, u"MA"_s, 24, u"MA"_s, u"MAD"_s, u"Dirham"_s},
    {u"Mazedonien"_s, u"MK"_s, 19, u"MK"_s, u"MKD"_s, u"Mazedonischer Denar"_s},
    {u"Monaco"_s, u"MC"_s, 27, u"MC"_s, u"EUR"_s, u"Euro"_s},
    {u"Niederlande"_s, u"NL"_s, 18, u"NL"_s, u"EUR"_s, u"Euro"_s},
    {u"Norwegen"_s, u"NO"_s, 15, u"NO"_s, u"NOK"_s, u"Norwegische Krone"_s},
    {u"Österreich"_s, u"AT"_s, 20, u"AT"_s, u"EUR"_s, u"Euro"_s},
    {u"Polen"_s, u"PL"_s, 28, u"PL"_s, u"PLN"_s, u"Złoty"_s},
    {u"Portugal"_s, u"PT"_s, 25, u"PT"_s, u"EUR"_s, u"Euro"_s},
    {u"Rumänien"_s, u"RO"_s, 24, u"RO"_s, u"RON"_s, u"Leu"_s},
    {u"San Marino"_s, u"SM"_s, 27, u"SM"_s, u"EUR"_s, u"Euro"_s},
    {u"Schweden"_s, u"SE"_s, 24, u"SE"_s, u"SEK"_s, u"Schwedische Krone"_s},
    {u"Schweiz"_s, u"CH"_s, 21, u"CH"_s, u"CHF"_s, u"Schweizer Franken"_s},
    {u"Serbien"_s, u"RS"_s, 22, u"RS"_s, u"RSD"_s, u"Serbischer Dinar"_s},
    {u"Slowakei"_s, u"SK"_s, 24, u"SK"_s, u"SKK"_s, u"Slowakische Krone"_s},
    {u"Slowenien"_s, u"SI"_s, 19, u"SI"_s, u"EUR"_s, u"Euro"_s},
    {u"Spanien"_s, u"ES"_s, 24, u"ES"_s, u"EUR"_s, u"Euro"_s},
    {u"Tschechien"_s, u"CZ"_s, 24, u"CZ"_s, u"CZK"_s, u"Tschechische Krone"_s},
    {u"Tunesien"_s, u"TN"_s, 24, u"TN"_s, u"TND"_s, u"Tunesischer Dinar"_s},
    {u"Ungarn"_s, u"HU"_s, 28, u"HU"_s, u"HUF"_s, u"Forint"_s},
    {u"Vereinigtes Königreich"_s, u"GB"_s, 22, u"GB"_s, u"GBP"_s, u"Pfund Sterling"_s},
    {u"Zypern"_s, u"CY"_s, 28, u"CY"_s, u"EUR"_s, u"Euro"_s},
    {u"Vereinigte Staaten"_s, u"US"_s, 0, u"US"_s, u"USD"_s, u"US-Dollar"_s},
}};

namespace {

// Country code, two check digits and at least one character after them.
constexpr int kMinIbanLength = 5;
// Also the size of the buffer in IsIBANValid.
constexpr int kMaxIbanLength = 34;
constexpr int kDigitsPerStep = 9;  // nine decimal digits always fit a 32-bit integer

bool isAsciiLetterOrDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

}  // namespace

QString FormatIBAN(const QString& IBAN) {
  QString result;
  // Exactly the final size: 22 characters get 22 / 4 = 5 blanks and become 27.
  result.reserve(IBAN.size() + IBAN.size() / 4);
  for (qsizetype i = 0; i < IBAN.size(); ++i) {
    result += IBAN[i];
    if ((i + 1) % 4 == 0) result += u' ';
  }
  return result;
}

QString IbanToDigits(const QString& Text) {
  QString result;
  result.reserve(Text.size() * 2);
  for (const QChar c : Text) {
    // Character by character, so that no upper-casing changes the length
    // ("ß" stays one character and is dropped).
    const char16_t u = c.toUpper().unicode();
    if (u >= u'0' && u <= u'9') {
      result += QChar(u);
    } else if (u >= u'A' && u <= u'Z') {
      // "DE" becomes "1314": D is 3 places after A, so 3 + 10 = 13.
      result += QString::number(u - u'A' + 10);
    }
  }
  return result;
}

// Replaces the first nine digits by their remainder until at most nine are left; the remainder has
// at most two digits, so each round shortens the text by seven or more. "1234567890" gives
// 123456789 % 97 = 39, then "390" and the result 2. The inner call gets nine characters and so
// never loops itself.
int IbanModulo97(const QString& Digits) {
  QString rest = Digits;
  while (rest.size() > kDigitsPerStep) {
    rest = QString::number(IbanModulo97(rest.left(kDigitsPerStep))) + rest.mid(kDigitsPerStep);
  }
  bool ok = false;
  const int value = rest.toInt(&ok, 10);
  return ok ? value % 97 : 0;
}

QString GenerateIBAN(const QString& CountryCode, const QString& BankCode, const QString& AccountNo,
                     const QString& BBAN) {
  // Country codes are upper case in every IBAN, whatever the caller typed.
  const QString country = CountryCode.isEmpty() ? u"DE"_s : CountryCode.toUpper();
  if (country.size() != 2) return {};

  QString bban;
  if (country == u"DE"_s) {
    if (!BBAN.isEmpty()) return {};
    if (!BankCode.isEmpty() && BankCode.size() != 8) return {};
    if (AccountNo.size() > 10) return {};
    // Only lengths were checked above. Bank code 12345678 and account number 5 give
    // "123456780000000005", the 18 characters SplitIBAN later cuts into 8 and 10.
    bban = (BankCode.isEmpty() ? u"00000000"_s : BankCode) + AccountNo.rightJustified(10, u'0');
  } else {
    // Bank code and account number play no part here, and the BBAN's length is not compared with
    // the table.
    bban = BBAN;
  }

  // The country code goes behind the BBAN, with "00" in the place of the check digits. For bank
  // code 12345678 and account 5 the digits are 123456780000000005131400 with remainder 92, so the
  // check digits are 98 - 92 = 6, written "06". The remainder is 0 to 96, so the result is 2 to 98
  // and fits two places.
  const int remainder = IbanModulo97(IbanToDigits(bban + country + u"00"_s));
  return country + QString::number(98 - remainder).rightJustified(2, u'0') + bban;
}

bool IsIBANValid(const QString& IBAN) {
  // Blanks left out, letters in upper case; anything but letters and digits
  // fails ("DE95-1234..." would pass the check digits and split into the
  // bank code "-1234567").
  std::array<char, kMaxIbanLength> iban{};
  qsizetype size = 0;
  for (const QChar c : IBAN) {
    if (c == u' ') continue;
    // The test for a full buffer comes before the write below, so a 35th character ends the check
    // instead of landing behind the array.
    if (size == kMaxIbanLength || !isAsciiLetterOrDigit(c)) return false;
    const char16_t u = c.unicode();
    iban[size_t(size++)] = char(u >= u'a' && u <= u'z' ? u - (u'a' - u'A') : u);
  }
  if (size < kMinIbanLength) return false;

  for (const TIbanBicData& row : IbanBicCountries) {
    if (row.CountryCode.size() == 2 && row.CountryCode[0] == QLatin1Char(iban[0]) &&
        row.CountryCode[1] == QLatin1Char(iban[1])) {
      if (size != row.IbanLength) return false;
      break;
    }
  }

  // The remainder of the number the characters make from the fifth on,
  // followed by the first four, each letter as its two digits 10 to 35.
  int remainder = 0;
  // Starting at index 4 and wrapping around reads the first four characters last: with 22
  // characters, i = 18 reads index (18 + 4) % 22 = 0.
  for (qsizetype i = 0; i < size; ++i) {
    const char c = iban[size_t((i + 4) % size)];
    // The buffer holds only digits and upper-case letters, and digits come first in ASCII, so one
    // comparison tells them apart. A letter adds two decimal places: remainder 5 followed by D
    // gives (500 + 13) % 97 = 28. Reducing at each step keeps the number small.
    remainder = c <= '9' ? (remainder * 10 + (c - '0')) % 97 : (remainder * 100 + (c - 'A' + 10)) % 97;
  }
  // With "00" as check digits the remainder was r; adding 98 - r makes it 98, which is 1 modulo
  // 97.
  return remainder == 1;
}

void SplitIBAN(const QString& IBAN, QString& CountryCode, QString& BankCode, QString& AccountNo) {
  // Cleared before the check, so that an invalid IBAN leaves nothing old behind. IBAN must
  // therefore not be the same variable as one of the outputs.
  CountryCode.clear();
  BankCode.clear();
  AccountNo.clear();
  if (!IsIBANValid(IBAN)) return;
  const QString iban = TString::RemoveChars(IBAN, u" "_s);
  CountryCode = iban.left(2);
  if (CountryCode == u"DE"_s) {
    // The table's length of 22 for DE was checked, so both parts are complete: positions 4 to 11
    // and 12 to 21.
    BankCode = iban.mid(4, 8);
    AccountNo = iban.mid(12, 10);
  }
}

bool IsBICValid(const QString& BIC) {
  // Six letters, a location letter or digit 2 to 9, a letter but O or a
  // digit, and an optional branch of three letters or digits; letters of
  // either case, but only ASCII ones: caseless Unicode would let "ſ" pass
  // for "S" and the Kelvin sign for "K". Checked by hand: a BIC is checked
  // for every order of a payment file.
  if (BIC.size() != 8 && BIC.size() != 11) return false;
  const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  // The two country letters among these six are not looked up in the table.
  for (qsizetype i = 0; i < 6; ++i) {
    if (!letter(BIC[i].unicode())) return false;
  }
  const char16_t location = BIC[6].unicode();
  if (!letter(location) && !(location >= u'2' && location <= u'9')) return false;
  const char16_t place = BIC[7].unicode();
  if (!(letter(place) && place != u'O' && place != u'o') && !digit(place)) return false;
  for (qsizetype i = 8; i < BIC.size(); ++i) {
    if (!letter(BIC[i].unicode()) && !digit(BIC[i].unicode())) return false;
  }
  return true;
}

bool IsAccountNoValid(const QString& AccountNo) {
  return AccountNo.size() >= 2 && AccountNo.size() <= 10;
}

bool IsBankCodeValid(const QString& BankCode) {
  return BankCode.size() == 8;
}

// A caller that must tell a miss from a hit has to pass Data with a known content, such as an
// empty CountryCode, and look at it afterwards.
void FindIbanBicData(const QString& CountryCode, TIbanBicData& Data) {
  for (const TIbanBicData& row : IbanBicCountries) {
    if (row.CountryCode.compare(CountryCode, Qt::CaseInsensitive) == 0) {
      Data = row;
      return;
    }
  }
}
