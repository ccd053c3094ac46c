// The fields of a request's query or form, as the test forum's answers read them.
#pragma once

#include <map>
#include <string>

namespace Pellora::testing {

// The field's value; "" when the request has none.
inline std::string field(const std::map<std::string, std::string>& fields,
                         const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace Pellora::testing
