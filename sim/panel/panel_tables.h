// Tables of the simulated panel: the table-structure text that defines them,
// the rows held in memory, and the byte-coded requests and answers that read
// and change them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "panel_codec.h"

namespace ovx::sim {

struct FieldDef {
  std::string name;
  char type = 'i';  // i, s, S, b or B
  uint8_t number = 0;
};

struct TableDef {
  std::string name;
  uint8_t number = 0;
  std::vector<FieldDef> fields;  // in the order of the table line
  const FieldDef* field(uint8_t number) const;
  const FieldDef* field(const std::string& name) const;  // case-sensitive
};

// A field value: integers in `number`, texts and byte blocks in `bytes`.
struct Value {
  uint32_t number = 0;
  Bytes bytes;
  bool operator==(const Value& o) const { return number == o.number && bytes == o.bytes; }
};

struct Row {
  uint64_t seq = 0;  // order of insertion, for reads of new records
  std::map<uint8_t, Value> values;
  Value get(uint8_t field) const;
};

// What the table-structure text defines besides the tables.
struct Schema {
  std::vector<TableDef> tables;
  bool fileopt = false;
  // Realtime record layout: 0 none named, 1 "realtimelog", 2 "accessrtlog",
  // 3 "accessrtlog2"; the last such line wins.
  int realtimeKind = 0;
  const TableDef* table(uint8_t number) const;
  const TableDef* table(const std::string& name) const;  // ignoring case
};

bool parseSchema(const std::string& text, Schema* out, std::string* error);

// A row in text form: tab-separated name=value entries; integers decimal,
// texts as they are, byte blocks in Base64.
bool parseRowText(const TableDef& table, const std::string& line, Row* out, std::string* error);
std::string formatRowText(const TableDef& table, const Row& row);

// Reads integers and byte runs off a request without passing its end.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t n) : p_(data), n_(n) {}
  bool u8(uint8_t* v);
  bool u16(uint16_t* v);
  bool bytes(size_t count, Bytes* out);
  size_t left() const { return n_ - pos_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

// Value forms: a row value (write, count, delete), a read condition (filter
// and options) and an answer value.
enum class ValueForm { Row, Condition, Answer };

// False when the bytes are not a whole value of the type. A byte block of
// type b carries no bytes in a condition and matches every row.
bool readValue(Cursor& c, char type, ValueForm form, Value* out);
void writeValue(Bytes& out, char type, const Value& v, ValueForm form);

struct Condition {
  uint8_t field = 0;
  char type = 'i';
  Value value;
  bool matchesAll = false;  // b-typed condition: no value travels
};

bool rowMatches(const Row& row, const std::vector<Condition>& conds);

// Panel error bytes this module answers with.
constexpr int8_t kErrApi = -10;   // request structure broken
constexpr int8_t kErrPara = -11;  // a table, field or value the panel refuses

struct ReadRequest {
  uint8_t table = 0;
  std::vector<uint8_t> fields;
  bool newRecord = false;
  std::vector<Condition> options;
  std::vector<Condition> filter;
};

// Returns 0 or the panel error byte.
int parseReadRequest(const Schema& schema, const Bytes& data, ReadRequest* out);

struct RowData {
  uint8_t table = 0;
  std::vector<uint8_t> fields;
  std::vector<Row> rows;
};

int parseRowData(const Schema& schema, const Bytes& data, RowData* out);

// Answer of a read: table, field count, field numbers, then the records.
Bytes encodeAnswer(const TableDef& table, const std::vector<uint8_t>& fields, const std::vector<const Row*>& rows);

}  // namespace ovx::sim
