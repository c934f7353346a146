#pragma once
// The scripted bank of another process: a JSON script gives what it answers.
//
//   {
//     "pin": "pin123",                     the only PIN the bank accepts
//     "pinRefusal": "9931 PIN falsch.",    its reason for refusing another one
//     "record": "/tmp/received.txt",       every order segment received is
//                                          appended here (never the PIN)
//     "holdAtBegin": true,                 each dialog waits at its beginning
//                                          until standard input ends, after
//                                          telling so on standard error
//     "bankParameters": [{"code": "HICCMS", "version": 1}, ...],
//     "accounts": [{"accountNumber": "...", "bankCode": "...", "iban": "...",
//                   "bic": "...", "currency": "EUR", "holderName": "...",
//                   "accountType": "Girokonto", "subAccountFeature": "",
//                   "countryCode": "280"}],
//     "answers": {"HKCCM": {"returns": [["0020", "Auftrag ausgeführt."]]},
//                 "HKSAL": {"returns": [["0020", "..."]],
//                           "balance": {"debitCredit": "C", "value": "12.5"}},
//                 "HKAUB": {"raise": "Verbindung unterbrochen"}}
//   }
//
// Each answer is a message return segment "0010 Nachricht entgegengenommen."
// (or its own "messageReturns"), a return segment for the order with
// "returns" ([code, text] or [code, text, parameter]) and, for "balance", a
// balance segment.

#include "platform/banking/BankConnection.h"

#include <QString>

#include <memory>

namespace testsupport {

// Raises std::runtime_error when the script cannot be read.
std::shared_ptr<platform::banking::BankConnection> LoadScriptedBank(const QString& path);

}  // namespace testsupport
