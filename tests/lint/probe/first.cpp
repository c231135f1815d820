// One of two files that define one name differently, for the check's own test.
namespace velmora::probe {

struct Reply {
    int status = 200;
};

Reply first_reply;

int first() { return first_reply.status; }

} // namespace velmora::probe
