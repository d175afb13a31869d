// Which program messages of a command text ask for a reply. A message ends at
// a line feed or where its writer marks the end; its units are separated by
// ';'; a unit is a query when its header (the text up to the first blank, ';'
// or quote) ends in '?'. Quoted strings ("..." or '...', a doubled quote
// standing for itself) are passed over, so a '?' or ';' inside one counts for
// nothing. A line feed ends the message even inside a string, as instruments
// that take their input line by line read it.
#ifndef ZQ_PLATFORM_VISA_MESSAGE_UNITS_H
#define ZQ_PLATFORM_VISA_MESSAGE_UNITS_H

#include <cstddef>

namespace zq {
namespace visa {

class QueryScanner {
public:
    // Takes the next bytes of the text; returns how many of the messages they
    // complete hold a query.
    std::size_t feed(const char *text, std::size_t len);
    // The end of a message where no line feed ends it: 1 when what was fed
    // since the last message's end holds a query, else 0.
    std::size_t endMessage();
    // Forgets the message in progress.
    void reset() { *this = QueryScanner(); }

private:
    enum class State { BeforeHeader, Header, Parameters, Quoted };
    std::size_t finishMessage();
    void endHeader();

    State m_state = State::BeforeHeader;
    char m_quote = 0;
    char m_lastOfHeader = 0;
    bool m_query = false;  // the message in progress holds a query
};

// The messages of a whole text (its end ends the last one) that hold a query.
std::size_t countQueryMessages(const char *text, std::size_t len);

}  // namespace visa
}  // namespace zq

#endif
