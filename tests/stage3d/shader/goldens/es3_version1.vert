uniform highp float yflip;
uniform highp vec4 vc0;
uniform highp vec4 vc1;
uniform highp vec4 vc2;
uniform highp vec4 vc3;
highp vec4 intt0;
varying highp vec4 v0;
attribute highp vec4 a0;
attribute highp vec4 a1;
highp vec4 outpos;
void main() {
intt0.x=float(dot(vec4(a0),vec4(vc0)));
intt0.y=float(dot(vec4(a0),vec4(vc1)));
intt0.z=float(dot(vec4(a0),vec4(vc2)));
intt0.w=float(dot(vec4(a0),vec4(vc3)));
outpos=vec4(intt0);
v0=vec4(a1);
gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);
}