uniform highp float yflip;
uniform highp vec4 vcarrr[250];
highp vec4 t0 = vec4(0.0);
varying highp vec4 v0;
attribute highp vec4 a0;
attribute highp vec4 a1;
highp vec4 outpos;
void main() {
t0=vec4(vcarrr[int(a1.x)+2]);
outpos=vec4(t0 + a0);
v0=vec4(vcarrr[3]);
gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);
}