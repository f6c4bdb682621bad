/*
 * Reads a request from JSON text and writes a response as one JSON line. parse_request feeds
 * nlohmann's reader through CountingIterator, which records the furthest byte read in a shared
 * counter. A parser callback uses that counter to enforce a nesting limit and to reject a
 * duplicated top-level command or params. Reader errors and RequestError failures both become one
 * message, with the line and column worked out by position_text. serialize_response builds the
 * envelope by hand so that the members keep their order.
 */
#include "commands/protocol.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace corvane::service {
namespace {

using nlohmann::json;

// An object or array that opens at callback depth 128 or more is refused, which bounds how deep
// the reader can nest.
constexpr int kMaxNestingLevels = 128;

// Counts how far the reader has read, so errors found outside the reader still get a position.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // The furthest pointer targets a counter owned by parse_request. Every copy of the iterator
  // updates that same counter relative to begin.
  CountingIterator(const char* at, std::size_t* furthest, const char* begin)
      : at_(at), begin_(begin), furthest_(furthest) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    *furthest_ = std::max(*furthest_, static_cast<std::size_t>(at_ - begin_));
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // Only the position is compared, so first and last built over the same text meet at its end.
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const char* begin_ = nullptr;
  std::size_t* furthest_ = nullptr;
};

// A request the reader accepted as JSON but that breaks the request's own rules.
struct RequestError {
  std::string message;
  std::size_t position;  // bytes read when it was found
};

// Line and column (both from 1) of the position-th byte of the text.
std::string position_text(std::string_view text, std::size_t position) {
  const std::size_t before = std::min(position, text.size()) - (position > 0 ? 1 : 0);
  const auto head = text.substr(0, before);
  const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(head, '\n'));
  const std::size_t line_start = head.rfind('\n') == std::string_view::npos ? 0 : head.rfind('\n') + 1;
  const std::size_t column = std::max<std::size_t>(position, 1) - line_start;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// nlohmann's what() reads "[json.exception.parse_error.101] parse error at line 1, column 2: {message}".
std::string reader_message(const json::parse_error& error) {
  const std::string_view what = error.what();
  // The search starts after the bracketed id, and the message is whatever follows the first ": ".
  // If there is no ": ", the whole what() is kept.
  const auto prefix_end = what.find(": ", what.find(']'));
  return std::string(prefix_end == std::string_view::npos ? what : what.substr(prefix_end + 2));
}

Request request_from(json&& document, std::size_t end_position) {
  // Every shape error carries end_position, the bytes read once the whole document was parsed, so
  // each one points at the document's end.
  const auto invalid = [&](std::string message) { return RequestError{std::move(message), end_position}; };
  if (document.is_array()) {
    if (document.size() != 2) throw invalid("expected an array of 2 elements, got " + std::to_string(document.size()));
    if (!document[0].is_string()) throw invalid("member \"command\" must be a string");
    // The array form must be exactly [command, params], and params may be any JSON value.
    return {document[0].get<std::string>(), std::move(document[1])};
  }
  if (!document.is_object()) throw invalid("expected an object or an array");
  const auto command = document.find("command");
  if (command == document.end()) throw invalid("missing member \"command\"");
  if (!command->is_string()) throw invalid("member \"command\" must be a string");
  const auto params = document.find("params");
  // Members other than command and params are ignored.
  return {command->get<std::string>(), params == document.end() ? json() : std::move(*params)};
}

}  // namespace

std::expected<Request, std::string> parse_request(std::string_view text) {
  std::size_t read = 0;
  // Both ends share the counter read, so the callback and the catch blocks see how far the reader
  // has got.
  const CountingIterator first(text.data(), &read, text.data());
  const CountingIterator last(text.data() + text.size(), &read, text.data());
  bool seen_command = false;
  bool seen_params = false;
  // The reader keeps the last of duplicate members and has no depth limit; both are enforced here.
  const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    // Throwing from the callback aborts json::parse, and the exception is caught below as a
    // RequestError.
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxNestingLevels) {
      throw RequestError{"recursion limit exceeded", read};
    }
    // Only keys of the top-level object are tracked, so a "command" nested inside params is not a
    // duplicate.
    if (event == json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      bool* seen = key == "command" ? &seen_command : key == "params" ? &seen_params : nullptr;
      // std::exchange returns the old flag, so the second sighting of the same key throws at the
      // bytes read so far.
      if (seen && std::exchange(*seen, true)) throw RequestError{"duplicate member \"" + key + "\"", read};
    }
    // Returning true keeps every value, so the callback checks but never filters.
    return true;
  };
  try {
    json document = json::parse(first, last, check);
    return request_from(std::move(document), read);
  } catch (const json::parse_error& error) {
    // error.byte is the reader's own position, and it gets the same line and column formatting as
    // a RequestError.
    return std::unexpected(reader_message(error) + position_text(text, error.byte));
  } catch (const RequestError& error) {
    return std::unexpected(error.message + position_text(text, error.position));
  }
}

std::string serialize_response(const Response& response) {
  constexpr auto kReplaceInvalidUtf8 = json::error_handler_t::replace;
  // The envelope is built as text because a default json object keeps its keys sorted, which would
  // put success last.
  std::string text = response.success ? R"({"success":true)" : R"({"success":false)";
  // With the replace handler, invalid UTF-8 in data or in the error text is substituted instead of
  // making dump throw.
  if (response.data) text += R"(,"data":)" + response.data->dump(-1, ' ', false, kReplaceInvalidUtf8);
  if (response.error) text += R"(,"error":)" + json(*response.error).dump(-1, ' ', false, kReplaceInvalidUtf8);
  text += "}\n";
  return text;
}

}  // namespace corvane::service
