/*
 * Puts the tag-bus client behind the TDataClient interface and defines the INI helpers that every
 * data client shares. Settings use jtcl_ keys, and each missing key keeps the client's current
 * value. Start and Stop are guarded by started_ so repeated calls do nothing. Each access by
 * position goes through At, which returns null outside the table; getters then give zero, false or
 * empty, and putters do nothing.
 */
#include "DataClientJtbustcp.h"

#include "../platform/Ini.h"
#include "../text/Str.h"

namespace mv {

void TDataClient::LoadSettingsFrom(const ProgramFolder& home, std::string_view section) {
  // home.Config() supplies the IniFile; the protocol's override then reads its keys from the
  // section.
  LoadSettings(home.Config(), section);
}

bool TDataClient::SaveSettingsTo(const ProgramFolder& home, std::string_view section) const {
  // The copy lets a const home be updated. UpdateConfig runs the save on the INI, and SaveConfig's
  // result is returned.
  ProgramFolder folder = home;
  folder.UpdateConfig([&](IniFile& ini) { SaveSettings(ini, section); });
  return folder.SaveConfig();
}

void TDataClientJtbustcp::LoadSettings(const IniFile& ini, std::string_view section) {
  // Each current field is the default, so a key absent from the file leaves the value as it was.
  client_.filter = ini.ReadString(section, "jtcl_filter", client_.filter);
  client_.clientDescr = ini.ReadString(section, "jtcl_descr", client_.clientDescr);
  client_.host = ini.ReadString(section, "jtcl_host", client_.host);
  // The integer is cut to 16 bits: 70000 becomes 4464.
  client_.port = static_cast<uint16_t>(ini.ReadInteger(section, "jtcl_port", client_.port));
  // period is read and written with load(), so it is atomic here.
  client_.period = ini.ReadInteger(section, "jtcl_period", client_.period.load());
  client_.timeout = ini.ReadInteger(section, "jtcl_timeout", client_.timeout);
}

void TDataClientJtbustcp::SaveSettings(IniFile& ini, std::string_view section) const {
  ini.WriteString(section, "jtcl_filter", client_.filter);
  ini.WriteString(section, "jtcl_descr", client_.clientDescr);
  ini.WriteString(section, "jtcl_host", client_.host);
  ini.WriteInteger(section, "jtcl_port", client_.port);
  ini.WriteInteger(section, "jtcl_period", client_.period.load());
  ini.WriteInteger(section, "jtcl_timeout", client_.timeout);
}

std::string TDataClientJtbustcp::LinkError() const { return client_.LinkErrorText(); }

void TDataClientJtbustcp::Start() {
  if (started_) return;
  // started_ is set after Connect returns, whether or not a connection was made. If Connect
  // throws, it stays false.
  client_.Connect();
  started_ = true;
}

void TDataClientJtbustcp::Stop() {
  if (!started_) return;
  // Cleared before Disconnect, so a Start during or after it connects again.
  started_ = false;
  client_.Disconnect();
}

TTag* TDataClientJtbustcp::At(int i) const {
  // Positions outside 0..Count()-1 give null.
  return i >= 0 && i < client_.Tags().Count() ? client_.Tags().Items(i) : nullptr;
}

std::string TDataClientJtbustcp::TagNameAt(int i) const {
  TTag* t = At(i);
  return t ? t->Name() : std::string();
}

int32_t TDataClientJtbustcp::TagType(int i) const {
  TTag* t = At(i);
  // The top bit of the type code is masked off, as in ByteBuf::WriteValue; a missing tag gives
  // type 0.
  return t ? (t->TypeCode() & 0x7F) : 0;
}

bool TDataClientJtbustcp::GetBool(int i) const {
  TTag* t = At(i);
  return t && t->AsBool();
}
int32_t TDataClientJtbustcp::GetInt(int i) const {
  TTag* t = At(i);
  return t ? t->AsInt() : 0;
}
int64_t TDataClientJtbustcp::GetLong(int i) const {
  TTag* t = At(i);
  return t ? t->AsLong() : 0;
}
double TDataClientJtbustcp::GetDouble(int i) const {
  TTag* t = At(i);
  return t ? t->AsDouble() : 0.0;
}
std::string TDataClientJtbustcp::GetString(int i) const {
  TTag* t = At(i);
  return t ? t->AsString() : std::string();
}
void TDataClientJtbustcp::PutBool(int i, bool v) {
  // Writes go through the tag's Write… methods, not by setting its value directly.
  if (TTag* t = At(i)) t->WriteBool(v);
}
void TDataClientJtbustcp::PutInt(int i, int32_t v) {
  if (TTag* t = At(i)) t->WriteInt(v);
}
void TDataClientJtbustcp::PutLong(int i, int64_t v) {
  if (TTag* t = At(i)) t->WriteLong(v);
}
void TDataClientJtbustcp::PutDouble(int i, double v) {
  if (TTag* t = At(i)) t->WriteDouble(v);
}
void TDataClientJtbustcp::PutString(int i, std::string_view v) {
  if (TTag* t = At(i)) t->WriteString(v);
}

}  // namespace mv
