#pragma once

#include "app/MailDriver.h"
#include "mail/CommandWindow.h"

namespace sorvane::app {

// The retrieve-complete-message operation of the forward and attachment
// commands: the message's account worker fetches it whole while the
// calling thread waits.
class DriverFetcher : public mail::WholeMessageFetcher {
 public:
  // `quiet`: no "Retrieving Message." box.
  DriverFetcher(MailDriver& driver, bool quiet) : driver_(driver), quiet_(quiet) {}
  bool RetrieveWhole(const model::MailMessage& message) override {
    return driver_.RetrieveWhole(message, quiet_, true) == 1;
  }

 private:
  MailDriver& driver_;
  bool quiet_;
};

}  // namespace sorvane::app
