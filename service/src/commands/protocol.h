#pragma once
// The wire format between the app and the service: one JSON request in, one JSON response out.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane::service {

struct Request {
  std::string command;
  nlohmann::json params;  // null when absent
};

struct Response {
  bool success = false;
  std::optional<nlohmann::json> data;
  std::optional<std::string> error;

  static Response ok() { return {true, std::nullopt, std::nullopt}; }
  static Response ok(nlohmann::json data) { return {true, std::move(data), std::nullopt}; }
  static Response failure(std::string error) { return {false, std::nullopt, std::move(error)}; }
};

// An object {"command": ..., "params": ...} or an array [command, params]. The error is the reader's
// description followed by " at line {l} column {c}"; the pipe server puts "Invalid JSON: " in front.
std::expected<Request, std::string> parse_request(std::string_view text);

// Compact, members in the order success, data, error, absent members left out, then one "\n".
// Object keys of data come out in ascending byte order.
std::string serialize_response(const Response& response);

}  // namespace corvane::service
