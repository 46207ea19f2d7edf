#include "ConsoleServer.h"

namespace mv::standin {

void ConsoleServer::Serve(Conn& c) {
  std::string line;
  // Command lines are short; a longer one ends the connection.
  while (c.ReadLine(line, 4096)) {
    std::string answer;
    {
      std::lock_guard<std::mutex> g(m_);
      answer = handler_(line);
    }
    if (!answer.empty() && !c.Write(answer)) return;
  }
}

}  // namespace mv::standin
