#pragma once

#include "base/common/json_reader.h"

// The help texts of the three visit kinds. Each is a list of items: "title" (always), "content"
// (optional) and "bullet_points" (optional list of "title" and "content"). Built once, on first use.
namespace json_data {

const Json &captureConversation();
const Json &dictateNotes();
const Json &upload();

} // namespace json_data
