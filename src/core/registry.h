#pragma once
// The one way from the page into the host: a table of rows, one per bridge command
// (`shell.invoke(name, args)`) and one per shell service (`shell.fs.readFile`,
// `shell.dialog.*`, `shell.speech.*`, the opener). A row names its arguments and
// their types, the queue it runs on and its handler; the registry checks a
// request's arguments against the row before the handler sees them. The bridge
// only carries JSON text between the page and this table.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace tavlio::core {

using Bytes = std::vector<std::uint8_t>;

// How the page reaches a row: by `shell.invoke(name, args)`, or by a service's own call.
enum class Kind { Command, Service };

// Where a row's handler runs. Commands run one at a time in arrival order on the
// command thread; read-aloud has a thread of its own so it never waits behind a
// conversion; window work (dialogs) runs on the main thread.
enum class Queue { Commands, Speech, Main };

// Argument types. Bytes arrive as an array of integers 0..255, or as {"$b64": "..."}
// when the page sends a typed array. Any is a JSON value the handler reads itself.
enum class Type { Text, Bytes, Number, Boolean, Any };

struct Param {
  const char* key;
  Type type;
  bool required = true;  // an optional key that is absent or null takes the handler's default
};

struct Row;
class Args;
// Checks one request's arguments: the argument message on the first bad or missing key.
Result<Args> check_args(const Row& row, json args);

// A request's arguments, checked against its row's parameters.
class Args {
 public:
  const std::string& text(std::string_view key) const;
  const Bytes& bytes(std::string_view key) const;
  std::string text_or(std::string_view key, const std::string& fallback) const;
  double number_or(std::string_view key, double fallback) const;
  // The argument object as the page sent it, minus byte arguments (decoded above):
  // for a service that reads its options itself, such as a dialog.
  const json& object() const { return object_; }

 private:
  friend Result<Args> check_args(const Row& row, json args);
  json object_ = json::object();
  std::map<std::string, Bytes, std::less<>> bytes_;
};

// Answers a request exactly once.
using Reply = std::function<void(CommandResult)>;
using Handler = std::function<void(const Args& args, const Reply& reply)>;

struct Row {
  std::string name;
  Kind kind;
  std::vector<Param> params;
  Queue queue;
  Handler handler;
};

// Wraps a handler that answers at once.
Handler answer_now(std::function<CommandResult(const Args&)> fn);

class Registry {
 public:
  // A second row of the same kind and name replaces the first. Rows are added at start,
  // before the first request: a request holds on to its row while it runs.
  void add(Row row);

  // The row a request names, or the bridge's not-found message.
  Result<const Row*> find(Kind kind, const std::string& name) const;

  // Checks `args` against the row and runs its handler on the calling thread. A
  // failed check answers with the argument message and the handler does not run.
  void run(const Row& row, json args, const Reply& reply) const;

  // find + run on the calling thread, for callers that need no queue (tests, tools).
  void call(Kind kind, const std::string& name, json args, const Reply& reply) const;

  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
};

}  // namespace tavlio::core
