#pragma once
// Online debugging of the open project: the two switches (the COM debug link
// and TCP debugging through the project's data client), the periodic refresh
// that brings their values into the components, the value texts of the
// lists, writing a value, and taking current values into initial values.
// The window and the command line both drive it from one thread of theirs;
// only the links' own threads run beside it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DataClient.h"
#include "DebugThreadCom.h"
#include "DebugValues.h"

namespace mv {

class TProject;
class TDevComp;

class TDebugSession {
 public:
  // home: the program folder (cfg/mv.ini, the serial port map).
  TDebugSession(TProject& project, ProgramFolder home);
  ~TDebugSession();
  TDebugSession(const TDebugSession&) = delete;
  TDebugSession& operator=(const TDebugSession&) = delete;

  const ProgramFolder& Home() const { return home_; }
  TProject& Project() { return p_; }

  // ---- COM debugging
  bool ComOn() const { return com_ != nullptr; }
  // Port and period from cfg/mv.ini, dialect and speed from the project.
  void StartCom();
  void StartCom(const DebugComSettings& s);
  // Stops the thread and waits for it; the port is closed.
  void StopCom();
  // What the link polls: the blocks in the block tree's order. With `focus`
  // (a block selected without the schema mode) give the selected block
  // alone: it is polled over and over.
  void SetComPollBlocks(const std::vector<uint16_t>& blocks, bool focus);
  void SetComPollItems(std::vector<DebugPollItem> items, bool focus);
  TDebugThreadCom* ComLink() { return com_.get(); }
  // Called on the link's thread when news wait (see TDebugThreadCom); the
  // window queues its refresh with it. Set before StartCom.
  std::function<void()> comNotify;
  double comTimeScale = 1.0;  // tests of silent controllers

  // ---- TCP debugging
  bool TcpOn() const { return tcpOn_; }
  // Prepares the data client from the project's section of cfg/mv.ini,
  // starts it and binds the components to its tags.
  void StartTcp();
  // The same in two halves, for an owner that must not wait for the
  // connection: ConnectTcpClient prepares and starts a data client from a
  // section of cfg/mv.ini on any thread (it touches no project); StartTcp
  // takes that client on the owner's thread and binds the components.
  static std::unique_ptr<TDataClient> ConnectTcpClient(const ProgramFolder& home, const std::string& section);
  void StartTcp(std::unique_ptr<TDataClient> started);
  void StopTcp();
  // A connection that has worked and dropped does not switch TCP debugging
  // off: the link is down until it is back. The mvsvr client connects again
  // by itself; a tag-bus client is replaced by a new one, connected off the
  // owner's thread after a back-off. Values are empty and writes refused
  // while it is down. A start whose connection never worked switches TCP
  // debugging off at the next refresh, as before.
  bool TcpDown() const { return tcpOn_ && tcpDown_; }
  // "сервером данных HOST:PORT", for the texts.
  std::string TcpServerName() const;
  TDataClient* DataClient() { return client_.get(); }
  const TDataClient* DataClient() const { return client_.get(); }
  // Waits until the data client has read values once (false when it is
  // offline or the time is up).
  bool WaitTcpValues(int timeoutMs);

  // ---- the refresh (every 250 ms in the window)
  struct RefreshResult {
    bool comValues = false;       // COM values reached the components
    bool tcpSwitchedOff = false;  // the data client was offline: TCP debugging is off
    bool tcpRebound = false;      // the server's tag list changed: reconnected and bound anew
    // Of the COM link: status texts, messages, writes; of both links: the
    // link going down and coming back (LinkDown, LinkUp).
    std::vector<DebugEvent> events;
    uint64_t comRounds = 0;          // rounds the COM link has completed
  };
  RefreshResult Refresh();

  // ---- value texts
  // With TCP on the data client's text of the bound tag, else with COM on
  // the 16-bit value in decimal, else empty.
  std::string ValueText(const TDevComp& c) const;
  // The inputs list's "Отлд" cell: an input that is not valid itself and
  // refers to a block output shows that output's value.
  std::string InputCell(const TDevComp& c, bool hexMode) const;
  std::string OutputCell(const TDevComp& c, bool hexMode) const;

  // ---- writing a value ("Запись значения тэга")
  // A link is on and the component is an existing output whose value is valid.
  bool CanWrite(uint16_t addr, int comp) const;
  struct WriteRequest {
    bool ok = false;
    std::string message;   // why it was refused (Windows-1251)
    uint64_t comWriteId = 0;  // the COM write, 0 when none was posted
    int tagIndex = -1;        // the tag written, -1 when none
    std::string tagName;      // its name, for messages
    int32_t tagErrorMark = 0; // the mvsvr client's error count when it was written
  };
  // Reads the text (hexadecimal in hexMode, else decimal) and queues the
  // write on every link that is on; nothing is queued when it is refused.
  WriteRequest Write(uint16_t addr, int comp, std::string_view text, bool hexMode);
  // Waits for the outcome of a write, taking the COM link's news meanwhile
  // (as Refresh does). The message says what happened. For the command
  // line: the window shows the outcome from the refresh's events.
  bool WaitWrite(const WriteRequest& w, int timeoutMs, std::string& message);

  // ---- "Принять текущие значения в Инит"
  // With no link on, only the error; the window asks TakeValuesQuestion() first.
  TakeValuesResult TakeValues();

 private:
  void ApplyCom(const DebugUpdate& u, RefreshResult& r);
  // The TCP link while it is down: the drop reported, a new tag-bus client
  // connected after the back-off and taken when it works.
  void TcpLinkDown(RefreshResult& r);
  void TcpLinkUp(RefreshResult& r);
  const TDevComp* SourceOutput(const TDevComp& input) const;

  TProject& p_;
  ProgramFolder home_;
  std::unique_ptr<TDebugThreadCom> com_;
  uint64_t comRounds_ = 0;
  std::vector<DebugEvent> heldEvents_;  // taken by WaitWrite, handed out by Refresh
  std::vector<DebugPollItem> pollItems_;  // kept for the next StartCom
  bool pollFocus_ = false;
  std::unique_ptr<TDataClient> client_;
  bool tcpOn_ = false;
  bool tcpEverUp_ = false;  // the connection has worked since StartTcp
  bool tcpDown_ = false;
  uint64_t tcpDrops_ = 0;   // the client's count of the drops it mended, as last seen
  struct Reconnect;         // the back-off and the connect in progress
  std::unique_ptr<Reconnect> reconnect_;
};

}  // namespace mv
