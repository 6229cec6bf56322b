#pragma once

#include <string_view>

// An event identifier is a text, "Class::attribute". Two ids are the same
// event when their bytes are equal. Ids are declared as constants whose text
// lives for the whole program (string literals).
using INotificationId = std::string_view;
