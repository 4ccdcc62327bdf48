#pragma once

#include "console/Platform.hpp"

namespace orx {

// Today's date in the local time zone of the machine.
class SystemDate : public DateSource {
 public:
  CalendarDate today() override;
};

}  // namespace orx
