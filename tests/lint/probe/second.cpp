// The other definition of the name first.cpp defines.
namespace velmora::probe {

struct Reply {
    long received = 0;
    long total = -1;
};

Reply second_reply;

int second() { return int(second_reply.total); }

} // namespace velmora::probe
