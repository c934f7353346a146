#pragma once
// IBAN and BIC checks: German IBANs from bank code and account number, the
// ISO 7064 mod-97 check with the IBAN length of each country, the form of a
// BIC, of a German account number and of a German bank code, and the table of
// countries with their IBAN lengths and currencies. No function keeps state or
// raises: bad input gives False or an empty text.

#include <QString>

#include <array>

struct TIbanBicData {
  QString CountryName;   // in German
  QString CountryCode;   // ISO 3166, the key of the table
  int IbanLength = 0;    // 0: the country has no IBAN
  QString IsoCode;       // the country code once more
  QString CurrencyCode;  // ISO 4217
  QString CurrencyName;  // in German
};

// The 45 countries in table order (not sorted by code); the country table of
// the program database is filled from it row by row.
extern const std::array<TIbanBicData, 45> IbanBicCountries;

// One blank after every fourth character ("DE06 1234 ... 05"); a length that is
// a multiple of four ends with a blank. Pass the IBAN without blanks.
QString FormatIBAN(const QString& IBAN);

// Upper-cased; digits stay, A..Z become 10..35, everything else is dropped.
QString IbanToDigits(const QString& Text);

// The remainder of the decimal number in Digits divided by 97, computed nine
// characters at a time; text that is no number gives 0.
int IbanModulo97(const QString& Digits);

// A new IBAN, or an empty text when the input does not fit. An empty country
// code means "DE"; for "DE" the BBAN must be empty and is built from the bank
// code (empty or 8 characters) and the account number (at most 10 characters,
// padded with zeros); other countries take the BBAN as given.
QString GenerateIBAN(const QString& CountryCode, const QString& BankCode, const QString& AccountNo,
                     const QString& BBAN);

// Blanks are ignored; then only letters A to Z (either case) and digits, 5 to
// 34 of them, the table's length for a known country, and a mod-97 remainder
// of 1.
bool IsIBANValid(const QString& IBAN);

// For a valid IBAN the country code; for a German one ("DE", upper case) also
// bank code and account number. All three are empty for an invalid IBAN.
void SplitIBAN(const QString& IBAN, QString& CountryCode, QString& BankCode, QString& AccountNo);

// 8 or 11 characters: six letters, a letter or digit 2..9, a letter other
// than O or a digit, then optionally three letters or digits; case is ignored.
bool IsBICValid(const QString& BIC);

// 2 to 10 characters, whatever they are.
bool IsAccountNoValid(const QString& AccountNo);
// Exactly 8 characters, whatever they are.
bool IsBankCodeValid(const QString& BankCode);

// Copies the first row whose country code equals CountryCode (ignoring case)
// into Data; leaves Data unchanged when there is none.
void FindIbanBicData(const QString& CountryCode, TIbanBicData& Data);
