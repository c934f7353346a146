#pragma once
// A run on a platform without a screen has nobody to answer: while this
// object lives, every question is written to standard error and answered
// with its "no", and every modal dialog and name question is declined the
// same way, so that no run ever waits for a person who is not there.

#include "platform/Headless.h"

class TNobodyToAnswer {
 public:
  TNobodyToAnswer();
  ~TNobodyToAnswer();
  TNobodyToAnswer(const TNobodyToAnswer&) = delete;
  TNobodyToAnswer& operator=(const TNobodyToAnswer&) = delete;

 private:
  platform::StandardErrorPrompter prompter_;
  platform::Prompter* previousPrompter_;
};
